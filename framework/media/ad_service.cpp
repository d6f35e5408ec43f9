/*
 * Hands out the engine's ad service, creating the desktop one when none is provided; that one only
 * logs and reports failure.
 */
#include "framework/media/ad_service.h"

#include <memory>

#include "framework/core/log.h"
#include "framework/scene/engine.h"

namespace fw {

AdService& AdService::of(Engine& engine) {
    if (auto* a = engine.service<AdService>()) return *a;
    return engine.provide<AdService>(std::make_unique<DesktopAdService>());
}

void DesktopAdService::initialize(const std::string&) {
    logInfo("ads: not supported on this platform");
}

void DesktopAdService::show(const std::string& placement, Callback callback) {
    logf(LogLevel::Info, "ads: cannot show \"%s\": not supported on this platform", placement.c_str());
    // Runs before show() returns; an empty callback would throw if called.
    if (callback) callback(AdResult::Failed);
}

}  // namespace fw
