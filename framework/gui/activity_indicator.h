#pragma once
// The activity indicator: a spinner drawn over everything (dialogs included), centred on the
// screen, while started. Headless runs keep the state only.
namespace fw {

class Engine;

enum class ActivityIndicatorStyle { Small, Large };

class ActivityIndicator {
  public:
    explicit ActivityIndicator(Engine& engine);
    ~ActivityIndicator();
    ActivityIndicator(const ActivityIndicator&) = delete;
    ActivityIndicator& operator=(const ActivityIndicator&) = delete;

    void setStyle(ActivityIndicatorStyle s) { style_ = s; }
    ActivityIndicatorStyle style() const { return style_; }
    void start();
    void stop();
    bool isAnimating() const { return running_; }
    // Turns of the spinner since it started (advances with the unscaled clock).
    float angle() const { return angle_; }

    void draw();

  private:
    Engine& engine_;
    ActivityIndicatorStyle style_ = ActivityIndicatorStyle::Small;
    bool running_ = false;
    float angle_ = 0;
    int renderHook_ = 0, tickHook_ = 0;
};

// The indicator of the current engine (created on first use).
ActivityIndicator& activityIndicator();

}  // namespace fw
