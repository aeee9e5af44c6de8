/*
 * Plays out the life of an advertisement on a timer. Load and show calls use a scripted outcome if
 * one is queued and put their answers on the service's pending list through After. AdPump calls
 * Tick once a frame, which counts the placeholder down and then runs whatever has come due, so
 * without the pump no answer arrives. A scripted full-screen show waits out its countdown with
 * nothing drawn, an unscripted one goes through StartShow and the placeholder, and both end in the
 * same finish callback. The two services share this machinery but hold separate scripts, timelines
 * and placeholders.
 */
#include "engine/ads/ads.h"

#include "engine/core/console.h"
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

// [SECTION] Network: timeline, shows and the placeholder
// [SECTION] Primary service
// [SECTION] Secondary service
// [SECTION] Pump and installation

namespace engine {

// The ToString functions return views of string literals, so the result stays valid for the whole
// run. The switches have no default label, which lets a compiler warn when a new enumerator is not
// handled.
std::string_view ToString(ShowCompletionState v) {
  switch (v) {
    case ShowCompletionState::SKIPPED:
      return "SKIPPED";
    case ShowCompletionState::COMPLETED:
      return "COMPLETED";
    case ShowCompletionState::UNKNOWN:
      break;
  }
  return "UNKNOWN";
}
std::string_view ToString(InitializationError v) {
  switch (v) {
    case InitializationError::INTERNAL_ERROR:
      return "INTERNAL_ERROR";
    case InitializationError::INVALID_ARGUMENT:
      return "INVALID_ARGUMENT";
    case InitializationError::UNKNOWN:
      break;
  }
  return "UNKNOWN";
}
std::string_view ToString(LoadError v) {
  switch (v) {
    case LoadError::INITIALIZE_FAILED:
      return "INITIALIZE_FAILED";
    case LoadError::INTERNAL_ERROR:
      return "INTERNAL_ERROR";
    case LoadError::INVALID_ARGUMENT:
      return "INVALID_ARGUMENT";
    case LoadError::NO_FILL:
      return "NO_FILL";
    case LoadError::UNKNOWN:
      break;
  }
  return "UNKNOWN";
}
std::string_view ToString(ShowError v) {
  switch (v) {
    case ShowError::NOT_INITIALIZED:
      return "NOT_INITIALIZED";
    case ShowError::NOT_READY:
      return "NOT_READY";
    case ShowError::VIDEO_PLAYER_ERROR:
      return "VIDEO_PLAYER_ERROR";
    case ShowError::ALREADY_SHOWING:
      return "ALREADY_SHOWING";
  }
  // ShowError has no UNKNOWN enumerator; this is reached only by a value outside the enumeration.
  return "UNKNOWN";
}
std::string_view ToString(AdLoadOutcome v) {
  return v == AdLoadOutcome::Loaded ? "Loaded" : "FailedToLoad";
}
std::string_view ToString(AdShowOutcome v) {
  switch (v) {
    case AdShowOutcome::Watched:
      return "Watched";
    case AdShowOutcome::ClosedEarly:
      return "ClosedEarly";
    case AdShowOutcome::FailedToShow:
      break;
  }
  return "FailedToShow";
}

// [SECTION] Network: timeline, shows and the placeholder

SimulatedAdNetwork::SimulatedAdNetwork(Engine& engine, SimulatedAdSettings settings,
                                       std::string title)
    : mEngine(engine),
      mSettings(std::move(settings)),
      mTitle(std::move(title)),
      mAlive(std::make_shared<bool>(true)) {
  // Asking for the system here means that creating either service is enough to get its Tick
  // called, once it is also registered as the engine's service.
  engine.System<AdPump>();
}

// Releasing mAlive expires the weak pointer held by the close button, and work still pending is
// dropped with mPending.
SimulatedAdNetwork::~SimulatedAdNetwork() = default;

double SimulatedAdNetwork::Now() const { return mEngine.time().realtimeSinceStartup(); }

double SimulatedAdNetwork::Countdown(AdFormat format) const {
  return format == AdFormat::Rewarded ? mSettings.rewardedSeconds : mSettings.interstitialSeconds;
}

// A negative delay counts as zero. The rising sequence number keeps calls that fall due at the
// same moment in the order they were made.
void SimulatedAdNetwork::After(double delaySeconds, std::function<void()> work) {
  mPending.push_back(Pending{Now() + std::max(0.0, delaySeconds), ++mSeq, std::move(work)});
}

void SimulatedAdNetwork::Tick() {
  const double now = Now();
  if (mPlaceholder.showing) {
    // Elapsed time comes from the clock, not from a frame count. The clamp keeps the published
    // state from going negative: 0.3 s left and a 0.5 s frame give 0, not -0.2.
    mPlaceholder.secondsLeft = std::max(0.0, mPlaceholder.secondsLeft - (now - mLastTick));
    // With autoClose off the placeholder stays at zero until PressClose ends it.
    if (mPlaceholder.secondsLeft <= 0 && mSettings.autoClose) {
      ClosePlaceholder(AdShowOutcome::Watched);
    } else {
      RefreshPlaceholder();
    }
  }
  mLastTick = now;
  // Due work in order of due time, then of scheduling; work may schedule more (run next tick
  // at the earliest, since it is due after `now` or was added after this pass began).
  std::vector<Pending> due;
  // Entries not yet due keep their order at the front; the due ones move to a local list before
  // any of them runs. Work that calls After may reallocate mPending, which would break a loop
  // running over it directly.
  auto split = std::stable_partition(mPending.begin(), mPending.end(),
                                     [now](const Pending& p) { return p.due > now; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(mPending.end()));
  mPending.erase(split, mPending.end());
  // Two entries due at 4.0 with sequence numbers 7 and 8 run as 7, then 8; one due at 3.9 runs
  // before both, whatever its number.
  std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (Pending& p : due) {
    // Catching per entry lets the rest of the due work run after one handler throws; those entries
    // have already left mPending and would otherwise be lost.
    try {
      p.work();
    } catch (const std::exception& e) {
      Debug::LogError(std::string("EXCEPTION ") + e.what());
    }
  }
}

void SimulatedAdNetwork::StartShow(AdFormat format, const std::string& unit, Hook finish) {
  const double countdown = Countdown(format);
  if (mPlaceholder.showing) {
    // One placeholder at a time; a second show over it ends like a skipped one.
    After(0, [finish] { finish(AdShowOutcome::ClosedEarly); });
    return;
  }
  // The state has to be filled in before OpenPlaceholder, which reads the format and unit to build
  // its texts.
  mPlaceholder = AdPlaceholderState{true, format, unit, countdown};
  mPlaceholderFinish = std::move(finish);
  // Starts the countdown from this moment, so time that passed since the last Tick is not charged
  // to the new show.
  mLastTick = Now();
  OpenPlaceholder();
}

// With 2 s left, a press on a rewarded show closes it as ClosedEarly and a press on an
// interstitial does nothing. At zero either one closes as Watched.
void SimulatedAdNetwork::PressClose() {
  if (!mPlaceholder.showing) return;
  const bool over = mPlaceholder.secondsLeft <= 0;
  if (!over && mPlaceholder.format != AdFormat::Rewarded) return;
  ClosePlaceholder(over ? AdShowOutcome::Watched : AdShowOutcome::ClosedEarly);
}

// Clears the showing flag and takes the callback out of its member before scheduling it, so one
// show gives one finish call and the slot is free for the next StartShow.
void SimulatedAdNetwork::ClosePlaceholder(AdShowOutcome outcome) {
  mPlaceholder.showing = false;
  if (Object* o = mOverlay.get()) Destroy(*o);
  mOverlay = {};
  Hook finish = std::move(mPlaceholderFinish);
  mPlaceholderFinish = nullptr;
  // The notifications go out from the timeline, not from inside the button's click.
  if (finish) After(0, [finish, outcome] { finish(outcome); });
}

namespace {

Object& OverlayChild(Object& parent, const char* name, Vec2 center, Vec2 size) {
  Object& o = parent.scene().CreateObject(name, &parent.transform());
  auto& r = o.AddComponent<UiRect>();
  r.anchoredPosition = center;
  r.sizeDelta = size;
  o.layer = 5;
  return o;
}

// The label is not a raycast target, so the one lying over the close button does not take the tap
// meant for the button.
Text& OverlayText(Object& parent, const char* name, Vec2 center, Vec2 size, std::string text,
                  int fontSize) {
  auto& t = OverlayChild(parent, name, center, size).AddComponent<Text>(std::move(text));
  t.fontSize = fontSize;
  t.color = {0.95f, 0.95f, 0.98f, 1};
  t.alignment = TextAnchor::MiddleCenter;
  t.raycastTarget = false;
  return t;
}

}  // namespace

// Builds the overlay from the state StartShow has just set. With no active scene nothing is drawn
// and the references stay empty, but the show still counts as running and Tick still counts it
// down.
void SimulatedAdNetwork::OpenPlaceholder() {
  Scene* scene = mEngine.scenes().GetActiveScene();
  if (scene == nullptr) return;
  Object& root = scene->CreateObject("AdPlaceholder");
  root.layer = 5;
  auto& canvas = root.AddComponent<Canvas>();
  canvas.referenceResolution = {1920, 1080};
  canvas.matchWidthOrHeight = 0.5f;
  // Above every game canvas: the advertisement owns the screen and every tap while it shows.
  canvas.sortingOrder = 30000;
  root.AddComponent<UiRect>().Stretch();
  root.AddComponent<Image>().color = {0.04f, 0.05f, 0.08f, 0.97f};
  // Keeps the overlay through a scene change during the show; ClosePlaceholder is what removes it.
  DontDestroyOnLoad(root);

  auto& frame = OverlayChild(root, "Frame", {0, 40}, {1100, 560});
  frame.AddComponent<Image>().color = {0.86f, 0.62f, 0.16f, 1};
  const bool rewarded = mPlaceholder.format == AdFormat::Rewarded;
  OverlayText(frame, "Title", {0, 150}, {1060, 90},
              std::string(rewarded ? "Rewarded advertisement" : "Advertisement"), 64)
      .color = {0.1f, 0.08f, 0.05f, 1};
  OverlayText(frame, "Unit", {0, 40}, {1060, 60}, mTitle + " - " + mPlaceholder.unit, 30).color = {
      0.2f, 0.15f, 0.08f, 1};
  // Created empty; the RefreshPlaceholder call at the end writes the first text and sets the
  // button's state, so the overlay does not wait for the next Tick.
  mCountdownText = &OverlayText(frame, "Countdown", {0, -120}, {1060, 90}, "", 56).object();

  Object& close = OverlayChild(root, "Close", {820, 430}, {220, 90});
  close.AddComponent<Image>("button").color = {0.75f, 0.2f, 0.2f, 1};
  auto& button = close.AddComponent<Button>();
  OverlayText(close, "Text", {0, 0}, {220, 90}, "Close", 40);
  button.onClick.Connect([this, alive = std::weak_ptr<bool>(mAlive)] {
    if (!alive.expired()) PressClose();
  });
  mCloseButton = &close;
  mOverlay = &root;
  RefreshPlaceholder();
}

void SimulatedAdNetwork::RefreshPlaceholder() {
  // Rounds up so that zero appears only when the countdown is really over: 2.1 s left reads as 3
  // and 0.2 s as 1.
  const int left = static_cast<int>(std::ceil(mPlaceholder.secondsLeft));
  const bool rewarded = mPlaceholder.format == AdFormat::Rewarded;
  // The reference gives null when no overlay was opened or its object is gone, and the text is
  // then skipped.
  if (Object* o = mCountdownText.get()) {
    auto* t = o->GetComponent<Text>();
    if (left > 0) {
      t->text = (rewarded ? "Reward in " : "You can close in ") + std::to_string(left) + " s";
    } else {
      t->text = rewarded ? "Reward earned - close to collect" : "Thanks for watching";
    }
  }
  if (Object* o = mCloseButton.get()) {
    // An interstitial cannot be skipped; a rewarded one can, at the price of its reward.
    o->GetComponent<Button>()->interactable = rewarded || left <= 0;
  }
}

// [SECTION] Primary service

class SimulatedPrimaryAds::Ad final : public MobileAd {
 public:
  // The advertisement keeps a plain reference to its service, so the service must outlive it.
  Ad(SimulatedPrimaryAds& service, AdFormat format, std::string unit)
      : mService(service),
        mFormat(format),
        mUnit(std::move(unit)),
        mAlive(std::make_shared<bool>(true)) {}

  AdFormat format() const override { return mFormat; }
  const std::string& unitId() const override { return mUnit; }

  // The scripted outcome is taken when the request is made, not when it is answered, so queued
  // outcomes match the order of the LoadAd calls. With an empty queue NextLoad leaves the preset
  // Loaded untouched.
  void LoadAd(const AdRequest& request) override {
    if (mDestroyed) return;
    mService.mRequests.push_back({mUnit, request});
    AdLoadOutcome outcome = AdLoadOutcome::Loaded;
    mService.script().NextLoad(mUnit, outcome);
    Later(mService.settings().loadSeconds, [outcome](Ad& ad) {
      if (outcome == AdLoadOutcome::Loaded) {
        ad.mLoaded = true;
        ad.OnAdLoaded.Emit();
      } else {
        ad.mLoaded = false;
        ad.OnAdFailedToLoad.Emit(AdError{3, "No fill."});
      }
    });
  }

  bool IsLoaded() const override { return mLoaded && !mDestroyed; }

  void Show() override {
    if (mDestroyed) return;
    if (!mLoaded) {
      Later(0, [](Ad& ad) { ad.OnAdFailedToShow.Emit(AdError{1, "The ad is not ready."}); });
      return;
    }
    mLoaded = false;  // an advertisement is shown once
    AdShowOutcome scripted{};
    const bool isScripted = mService.script().NextShow(mUnit, scripted);
    // The load is already used up here, so after a scripted failure the advertisement must be
    // loaded again before another Show.
    if (isScripted && scripted == AdShowOutcome::FailedToShow) {
      Later(0, [](Ad& ad) { ad.OnAdFailedToShow.Emit(AdError{2, "The ad failed to play."}); });
      return;
    }
    // Scheduled before the finish callback, so the opening events come first even with a countdown
    // of zero.
    Later(0, [](Ad& ad) {
      ad.OnAdOpening.Emit();
      ad.OnAdImpressionRecorded.Emit();
      ad.OnAdPaid.Emit(AdValue{"USD", 0});
    });
    // A banner stays in its strip until destroyed; only full-screen formats take the screen.
    if (mFormat == AdFormat::Banner) return;
    std::weak_ptr<bool> alive = mAlive;
    // Shared by scripted and placeholder shows. The weak pointer must be tested before mDestroyed,
    // because reading that member is only valid while the object exists.
    auto finish = [this, alive](AdShowOutcome outcome) {
      if (alive.expired() || mDestroyed) return;
      if (outcome == AdShowOutcome::Watched && mFormat == AdFormat::Rewarded) {
        OnUserEarnedReward.Emit(mService.settings().reward);
      }
      // The reward handler may have destroyed the advertisement.
      if (!alive.expired() && !mDestroyed) OnAdClosed.Emit();
    };
    if (isScripted) {
      mService.After(mService.Countdown(mFormat), [finish, scripted] { finish(scripted); });
    } else {
      mService.StartShow(mFormat, mUnit, finish);
    }
  }

  // Only sets flags. Callbacks already on the timeline stay there and return without reporting
  // when they see mDestroyed.
  void Destroy() override {
    mDestroyed = true;
    mLoaded = false;
  }

 private:
  // Schedules work that is dropped if the advertisement has been deleted or destroyed by the time
  // it falls due. Notifications should go through here, since a bare After capturing this could
  // run on a deleted object.
  template <class F>
  void Later(double seconds, F f) {
    std::weak_ptr<bool> alive = mAlive;
    mService.After(seconds, [this, alive, f] {
      if (alive.expired() || mDestroyed) return;
      f(*this);
    });
  }

  SimulatedPrimaryAds& mService;
  AdFormat mFormat;
  std::string mUnit;
  std::shared_ptr<bool> mAlive;
  bool mLoaded = false;
  bool mDestroyed = false;
};

SimulatedPrimaryAds::SimulatedPrimaryAds(Engine& engine, SimulatedAdSettings settings)
    : SimulatedAdNetwork(engine, std::move(settings), "Simulated ads (primary)") {}

// This service has no failure path for initialisation; an empty callback is accepted.
void SimulatedPrimaryAds::Initialize(std::function<void()> onComplete) {
  After(settings().loadSeconds, [onComplete = std::move(onComplete)] {
    if (onComplete) onComplete();
  });
}

std::unique_ptr<MobileAd> SimulatedPrimaryAds::Create(AdFormat format, std::string unitId) {
  return std::make_unique<Ad>(*this, format, std::move(unitId));
}

// [SECTION] Secondary service

SimulatedSecondaryAds::SimulatedSecondaryAds(Engine& engine, SimulatedAdSettings settings)
    : SimulatedAdNetwork(engine, std::move(settings), "Simulated ads (secondary)") {}

void SimulatedSecondaryAds::Initialize(const std::string& gameId, bool testMode,
                                       SecondaryAdListener listener) {
  mGameId = gameId;
  mTestMode = testMode;
  // The callback may capture this without a liveness check, because the timeline that holds it is
  // a member of the same service.
  After(settings().loadSeconds, [this, listener = std::move(listener)] {
    if (mGameId.empty()) {
      if (listener.onInitializationFailed) {
        listener.onInitializationFailed(InitializationError::INVALID_ARGUMENT,
                                        "No game id was given.");
      }
      return;
    }
    // Set before the listener is told, so a Show made inside the callback already passes the
    // initialisation check.
    mInitialized = true;
    if (listener.onInitializationComplete) listener.onInitializationComplete();
  });
}

bool SimulatedSecondaryAds::IsLoaded(const std::string& placement) const {
  auto it = mLoaded.find(placement);
  return it != mLoaded.end() && it->second;
}

void SimulatedSecondaryAds::Load(const std::string& placement, SecondaryAdListener listener) {
  AdLoadOutcome outcome = AdLoadOutcome::Loaded;
  script().NextLoad(placement, outcome);
  After(settings().loadSeconds, [this, placement, outcome, listener = std::move(listener)] {
    // Checked when the answer is due, not when Load is called. Load called right after Initialize
    // with a valid game id therefore succeeds: both wait loadSeconds, and the initialisation was
    // scheduled first.
    if (!mInitialized) {
      if (listener.onFailedToLoad) {
        listener.onFailedToLoad(placement, LoadError::INITIALIZE_FAILED,
                                "The service is not initialised.");
      }
      return;
    }
    if (outcome == AdLoadOutcome::FailedToLoad) {
      mLoaded[placement] = false;
      if (listener.onFailedToLoad)
        listener.onFailedToLoad(placement, LoadError::NO_FILL, "No fill.");
      return;
    }
    mLoaded[placement] = true;
    if (listener.onLoaded) listener.onLoaded(placement);
  });
}

// The three checks run before anything is consumed, so a refused show keeps the placement loaded
// and leaves its scripted outcome in the queue.
void SimulatedSecondaryAds::Show(const std::string& placement, SecondaryAdListener listener) {
  auto fail = [this, placement, listener](ShowError error, std::string message) {
    After(0, [placement, listener, error, message] {
      if (listener.onShowFailure) listener.onShowFailure(placement, error, message);
    });
  };
  if (!mInitialized) return fail(ShowError::NOT_INITIALIZED, "The service is not initialised.");
  if (mShowing) return fail(ShowError::ALREADY_SHOWING, "Another ad is on show.");
  if (!IsLoaded(placement)) return fail(ShowError::NOT_READY, "The placement is not loaded.");
  mLoaded[placement] = false;
  // The format comes from the placement's name. Leaving out the first letter matches both
  // "Interstitial" and "interstitial"; any other name counts as rewarded.
  const AdFormat format = placement.find("nterstitial") != std::string::npos
                              ? AdFormat::Interstitial
                              : AdFormat::Rewarded;
  AdShowOutcome scripted{};
  const bool isScripted = script().NextShow(placement, scripted);
  if (isScripted && scripted == AdShowOutcome::FailedToShow) {
    return fail(ShowError::VIDEO_PLAYER_ERROR, "The video failed to play.");
  }
  // Stays set until finish runs, so it also blocks a second show during a scripted one, which has
  // no placeholder to check.
  mShowing = true;
  After(0, [placement, listener] {
    if (listener.onShowStart) listener.onShowStart(placement);
  });
  auto finish = [this, placement, listener](AdShowOutcome outcome) {
    // Cleared before the listener is called, so that onShowComplete can start the next show
    // without getting ALREADY_SHOWING.
    mShowing = false;
    if (listener.onShowComplete) {
      listener.onShowComplete(placement, outcome == AdShowOutcome::Watched
                                             ? ShowCompletionState::COMPLETED
                                             : ShowCompletionState::SKIPPED);
    }
  };
  if (isScripted) {
    After(Countdown(format), [finish, scripted] { finish(scripted); });
  } else {
    StartShow(format, placement, finish);
  }
}

// [SECTION] Pump and installation

void AdPump::Animate(float /*dt*/) {
  // The cast leaves alone a registered service that is not simulated. The frame time is not passed
  // on, since Tick reads the clock itself.
  if (mEngine.HasService<PrimaryAds>()) {
    if (auto* n = dynamic_cast<SimulatedAdNetwork*>(&mEngine.Service<PrimaryAds>())) n->Tick();
  }
  if (mEngine.HasService<SecondaryAds>()) {
    if (auto* n = dynamic_cast<SimulatedAdNetwork*>(&mEngine.Service<SecondaryAds>())) n->Tick();
  }
}

// Each service gets its own copy of the settings, so changing one through settings() does not
// affect the other.
void InstallSimulatedAds(Engine& engine, const SimulatedAdSettings& settings) {
  engine.SetService<PrimaryAds>(std::make_unique<SimulatedPrimaryAds>(engine, settings));
  engine.SetService<SecondaryAds>(std::make_unique<SimulatedSecondaryAds>(engine, settings));
}

}  // namespace engine
