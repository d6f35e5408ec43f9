#pragma once
// AdService: rewarded video ads.
//
//   auto& ads = fw::AdService::of(engine);
//   ads.initialize(gameIdFromSettings);
//   if (ads.isSupported() && ads.isReady("rewardedVideo"))
//       ads.show("rewardedVideo", [](fw::AdResult r) { ... });
//
// The game identifier is configuration the caller reads from its settings; nothing is built in.
// The desktop has no ad network: isSupported() and isReady() are false and show() answers
// Failed at once. Phone builds, and tests that need each answer, provide their own service
// before first use: engine.provide<fw::AdService>(std::make_unique<MyAds>()).
// Callbacks run on the main thread.
#include <functional>
#include <string>

namespace fw {

class Engine;

enum class AdResult { Failed, Skipped, Finished };

class AdService {
  public:
    using Callback = std::function<void(AdResult)>;
    virtual ~AdService() = default;
    virtual void initialize(const std::string& gameId) = 0;
    virtual bool isSupported() const = 0;
    virtual bool isReady(const std::string& placement) const = 0;
    virtual void show(const std::string& placement, Callback callback) = 0;

    // The engine's service; the desktop one is provided on first use.
    static AdService& of(Engine& engine);
};

class DesktopAdService : public AdService {
  public:
    void initialize(const std::string& gameId) override;
    bool isSupported() const override { return false; }
    bool isReady(const std::string&) const override { return false; }
    void show(const std::string& placement, Callback callback) override;
};

}  // namespace fw
