/*
 * Finds the engine's permission service, installing the desktop one when none was provided; its
 * microphone request returns an operation already completed with true.
 */
#include "framework/audio/permission.h"

#include <memory>

#include "framework/scene/engine.h"

namespace fw {

PermissionService& PermissionService::of(Engine& engine) {
    if (auto* p = engine.service<PermissionService>()) return *p;
    return engine.provide<PermissionService>(std::make_unique<DesktopPermissionService>());
}

Operation DesktopPermissionService::requestMicrophone() {
    granted_ = true;
    Operation op;
    op.complete(true);
    return op;
}

}  // namespace fw
