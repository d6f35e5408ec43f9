#pragma once
// PermissionService: asks the system for the user's permission to use the microphone.
//
// request...() returns an awaitable fw::Operation that completes with the answer; granted...()
// tells the last known answer. Desktop systems without a permission model grant at once.
// A test or a phone build replaces the service before first use:
//   engine.provide<fw::PermissionService>(std::make_unique<MyPermissions>());
#include "framework/scene/routine.h"

namespace fw {

class Engine;

class PermissionService {
  public:
    virtual ~PermissionService() = default;
    virtual Operation requestMicrophone() = 0;
    virtual bool microphoneGranted() const = 0;

    // The engine's service; the desktop one is provided on first use.
    static PermissionService& of(Engine& engine);
};

// Grants at once: the desktop has no permission prompt for audio capture.
class DesktopPermissionService : public PermissionService {
  public:
    Operation requestMicrophone() override;
    bool microphoneGranted() const override { return granted_; }

  private:
    bool granted_ = false;
};

}  // namespace fw
