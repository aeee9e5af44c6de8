// Advertising: the two service interfaces the game calls and their simulated implementations.
// PrimaryAds hands out advertisement objects (banner, interstitial, rewarded) that are loaded with
// a request, asked whether they are loaded, shown and destroyed, and report through signals.
// SecondaryAds works with named placements and a listener per call. The simulated services keep
// the real lifecycle on the engine clock: a load answers after `loadSeconds`; a show puts a
// full-screen placeholder (a UI canvas with a countdown and a close button) over everything until
// the player closes it, or ends by itself when `autoClose` is set (nobody to press the button).
// Tests script each outcome per unit or placement. Everything here is main-thread only, and every
// notification is delivered on the main thread from the frame (AdPump), never inside the call
// that caused it.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/signal.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AdFormat { Banner, Interstitial, Rewarded };

struct AdRequest {
  std::vector<std::string> keywords;
};
struct AdError {
  int code = 0;
  std::string message;
};
struct AdReward {
  std::string type;
  double amount = 0;
};
/// What one impression earned.
struct AdValue {
  std::string currencyCode;
  std::int64_t valueMicros = 0;
};

/// One advertisement of the primary service. Signals fire on the main thread; a destroyed
/// advertisement reports nothing more and cannot be loaded or shown again.
class MobileAd {
 public:
  virtual ~MobileAd() = default;

  virtual AdFormat format() const = 0;
  virtual const std::string& unitId() const = 0;
  /// Asks for an advertisement; OnAdLoaded or OnAdFailedToLoad answers later.
  virtual void LoadAd(const AdRequest& request) = 0;
  /// True from OnAdLoaded until it is shown.
  virtual bool IsLoaded() const = 0;
  /// Shows a loaded advertisement; one that is not loaded answers OnAdFailedToShow.
  virtual void Show() = 0;
  virtual void Destroy() = 0;

  Signal<> OnAdLoaded;
  Signal<const AdError&> OnAdFailedToLoad;
  Signal<> OnAdOpening;
  Signal<> OnAdImpressionRecorded;
  Signal<const AdValue&> OnAdPaid;
  /// Rewarded advertisements only, before OnAdClosed, once the player watched it to the end.
  Signal<const AdReward&> OnUserEarnedReward;
  Signal<> OnAdClosed;
  Signal<const AdError&> OnAdFailedToShow;
};

class PrimaryAds {
 public:
  virtual ~PrimaryAds() = default;
  /// `onComplete` runs on the main thread once the service is ready (later, never inside).
  virtual void Initialize(std::function<void()> onComplete) = 0;
  /// A new advertisement for `unitId`. Interstitial and rewarded ones take the whole screen when
  /// shown; a shown banner only reports its opening and impression (nothing is drawn for it).
  virtual std::unique_ptr<MobileAd> Create(AdFormat format, std::string unitId) = 0;
};

// The secondary service: placements and listeners.

enum class ShowCompletionState { SKIPPED, COMPLETED, UNKNOWN };
enum class InitializationError { UNKNOWN, INTERNAL_ERROR, INVALID_ARGUMENT };
enum class LoadError { UNKNOWN, INITIALIZE_FAILED, INTERNAL_ERROR, INVALID_ARGUMENT, NO_FILL };
enum class ShowError { NOT_INITIALIZED, NOT_READY, VIDEO_PLAYER_ERROR, ALREADY_SHOWING };
std::string_view ToString(ShowCompletionState v);
std::string_view ToString(InitializationError v);
std::string_view ToString(LoadError v);
std::string_view ToString(ShowError v);

/// What a caller of the secondary service hears back; any member may be empty.
struct SecondaryAdListener {
  std::function<void()> onInitializationComplete;
  std::function<void(InitializationError, const std::string& message)> onInitializationFailed;
  std::function<void(const std::string& placement)> onLoaded;
  std::function<void(const std::string& placement, LoadError, const std::string& message)>
      onFailedToLoad;
  std::function<void(const std::string& placement, ShowError, const std::string& message)>
      onShowFailure;
  std::function<void(const std::string& placement)> onShowStart;
  std::function<void(const std::string& placement)> onShowClick;
  std::function<void(const std::string& placement, ShowCompletionState)> onShowComplete;
};

class SecondaryAds {
 public:
  virtual ~SecondaryAds() = default;
  virtual void Initialize(const std::string& gameId, bool testMode,
                          SecondaryAdListener listener) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void Load(const std::string& placement, SecondaryAdListener listener) = 0;
  virtual void Show(const std::string& placement, SecondaryAdListener listener) = 0;
};

// The simulated services.

/// How a scripted load ends.
enum class AdLoadOutcome { Loaded, FailedToLoad };
/// How a scripted show ends. Watched: to the end (a rewarded advertisement grants its reward),
/// then closed. ClosedEarly: closed before the end, no reward. FailedToShow: never opens.
enum class AdShowOutcome { Watched, ClosedEarly, FailedToShow };
std::string_view ToString(AdLoadOutcome v);
std::string_view ToString(AdShowOutcome v);

struct SimulatedAdSettings {
  /// From a load request to its answer, and from initialisation to its completion.
  double loadSeconds = 1;
  /// Countdown of a shown rewarded advertisement (and of a scripted or auto-closed show).
  double rewardedSeconds = 5;
  double interstitialSeconds = 3;
  /// True when nobody can press the placeholder's close button (headless runs, autoplay): a show
  /// ends by itself as watched when its countdown is over.
  bool autoClose = true;
  AdReward reward{"Reward", 1};
};

/// Scripted outcomes, consumed in order per unit identifier or placement name; when a queue is
/// empty a load succeeds and a show follows the placeholder (or autoClose).
class AdScript {
 public:
  void Load(const std::string& unit, AdLoadOutcome outcome) { mLoads[unit].push_back(outcome); }
  void Show(const std::string& unit, AdShowOutcome outcome) { mShows[unit].push_back(outcome); }
  bool NextLoad(const std::string& unit, AdLoadOutcome& out) { return Pop(mLoads, unit, out); }
  bool NextShow(const std::string& unit, AdShowOutcome& out) { return Pop(mShows, unit, out); }

 private:
  template <class T>
  static bool Pop(std::map<std::string, std::deque<T>>& m, const std::string& key, T& out) {
    auto it = m.find(key);
    if (it == m.end() || it->second.empty()) return false;
    out = it->second.front();
    it->second.pop_front();
    return true;
  }
  std::map<std::string, std::deque<AdLoadOutcome>> mLoads;
  std::map<std::string, std::deque<AdShowOutcome>> mShows;
};

/// The on-screen advertisement of a simulated service (one at a time per service).
struct AdPlaceholderState {
  bool showing = false;
  AdFormat format = AdFormat::Interstitial;
  std::string unit;
  double secondsLeft = 0;
};

/// Shared machinery of the two simulated services: the script, a timeline of pending
/// notifications on the engine clock, and the placeholder on show.
class SimulatedAdNetwork {
 public:
  SimulatedAdNetwork(Engine& engine, SimulatedAdSettings settings, std::string title);
  virtual ~SimulatedAdNetwork();

  AdScript& script() { return mScript; }
  SimulatedAdSettings& settings() { return mSettings; }
  const AdPlaceholderState& placeholder() const { return mPlaceholder; }
  /// The player's close button; ignored when nothing is on show or an interstitial's countdown
  /// is still running. A rewarded advertisement closed before its end grants nothing.
  void PressClose();
  /// Delivers due notifications and runs the placeholder's countdown (the AdPump calls it).
  void Tick();

 protected:
  using Hook = std::function<void(AdShowOutcome)>;
  /// Runs `work` once `delaySeconds` have passed on the engine clock (0: the next Tick).
  void After(double delaySeconds, std::function<void()> work);
  /// Puts a show of `unit` on the placeholder (closed by the player, or by itself with
  /// autoClose). `finish` is called once, from the timeline, with Watched or ClosedEarly.
  void StartShow(AdFormat format, const std::string& unit, Hook finish);
  double Countdown(AdFormat format) const;
  double Now() const;
  Engine& mEngine;

 private:
  struct Pending {
    double due;
    std::uint64_t seq;
    std::function<void()> work;
  };
  void OpenPlaceholder();
  void ClosePlaceholder(AdShowOutcome outcome);
  void RefreshPlaceholder();

  SimulatedAdSettings mSettings;
  std::string mTitle;
  AdScript mScript;
  std::vector<Pending> mPending;
  std::uint64_t mSeq = 0;
  AdPlaceholderState mPlaceholder;
  Hook mPlaceholderFinish;
  double mLastTick = 0;
  Ref<Object> mOverlay;
  Ref<Object> mCountdownText;
  Ref<Object> mCloseButton;
  /// Lets the placeholder's button outlive a replaced service harmlessly.
  std::shared_ptr<bool> mAlive;
};

class SimulatedPrimaryAds final : public PrimaryAds, public SimulatedAdNetwork {
 public:
  explicit SimulatedPrimaryAds(Engine& engine, SimulatedAdSettings settings = {});
  void Initialize(std::function<void()> onComplete) override;
  std::unique_ptr<MobileAd> Create(AdFormat format, std::string unitId) override;
  /// Requests made so far, in order (unit and keywords), for tests and the console.
  struct LoggedRequest {
    std::string unit;
    AdRequest request;
  };
  const std::vector<LoggedRequest>& requests() const { return mRequests; }

 private:
  class Ad;
  std::vector<LoggedRequest> mRequests;
};

class SimulatedSecondaryAds final : public SecondaryAds, public SimulatedAdNetwork {
 public:
  explicit SimulatedSecondaryAds(Engine& engine, SimulatedAdSettings settings = {});
  void Initialize(const std::string& gameId, bool testMode, SecondaryAdListener listener) override;
  bool IsInitialized() const override { return mInitialized; }
  void Load(const std::string& placement, SecondaryAdListener listener) override;
  void Show(const std::string& placement, SecondaryAdListener listener) override;
  bool IsLoaded(const std::string& placement) const;
  const std::string& gameId() const { return mGameId; }
  bool testMode() const { return mTestMode; }

 private:
  bool mInitialized = false;
  bool mShowing = false;
  std::string mGameId;
  bool mTestMode = false;
  std::map<std::string, bool> mLoaded;
};

/// Runs the installed simulated services' Tick once a frame (animate phase).
class AdPump final : public EngineSystem {
 public:
  explicit AdPump(Engine& engine) : mEngine(engine) {}
  void Animate(float dt) override;

 private:
  Engine& mEngine;
};

/// Installs both simulated services into `engine` with `settings`, and the pump.
void InstallSimulatedAds(Engine& engine, const SimulatedAdSettings& settings);

}  // namespace engine
