/*
 * Checks how a preferences change spreads: it is stored, announced to the dock and the pages, and
 * passed on to autostart, the tray of icon effects or the activation engine when it concerns them.
 * Most tests call apply_preferences directly with recording effects in place of the system ones,
 * and detect an engine update by a marker value in a configuration shared with the engine. The
 * last test goes through the router and covers the small read commands.
 */
#include "commands/settings_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "modules/activation/engine/activation_engine.hpp"
#include "modules/activation/engine/engine_loop.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using preferences::Preferences;
using preferences::ThemeMode;
namespace engine = modules::activation::engine;
namespace dock = modules::native_dock;

// Each test gets its own configuration, effect log and desktop setting. The engine slot stays
// empty until a test calls put_engine.
class SettingsCommands : public testing::Commands {
 protected:
  // An engine that never starts, with a configuration the test can see replaced.
  std::shared_ptr<engine::SharedEngineConfig> config = std::make_shared<engine::SharedEngineConfig>();
  std::vector<std::string> effects_calls;
  // Read when the effect is asked for, not when effects() is called, so a test may set it at any
  // point before apply.
  bool dark_system = false;

  PreferenceEffects effects() {
    return {[this](shell::App&, bool on) { effects_calls.push_back(on ? "autostart on" : "autostart off"); },
            [this](shell::App&, bool light) { effects_calls.push_back(light ? "icon light" : "icon dark"); },
            [this] { return dark_system; }};
  }
  // Plants the marker, then puts a new engine sharing the same config object into the state's
  // slot. Call it before each apply, since an installed configuration overwrites the marker.
  void put_engine() {
    config->value.dwellThresholdMs = 123456789;  // no settings give this
    std::lock_guard lock(state->engine.mutex);
    state->engine.value = std::make_shared<engine::ActivationEngine>(config, *app, state->stash, state->preferences,
                                                                     std::nullopt);
  }
  // Any value other than the marker means that a configuration was installed. Which values it
  // holds is not checked.
  bool config_installed() {
    std::shared_lock lock(config->mutex);
    return config->value.dwellThresholdMs != 123456789;
  }
  // Builds the call by hand, bypassing the router so that the test's effects can be passed in. The
  // responder writes to a local by reference, so apply_preferences must reply before it returns.
  // Without a reply the result is an empty string, which fails the comparison with ok null.
  std::string apply(Preferences next) {
    std::string out;
    Call c{*app, state, "update_preferences", {std::move(next)},
           shell::Responder([&](shell::CommandReply r) { out = testing::reply_text(r); }, "update_preferences")};
    apply_preferences(c, effects());
    return out;
  }
};

TEST_F(SettingsCommands, EachChangeReachesOnlyWhatDependsOnIt) {
  struct Case {
    std::string name;
    // Receives both sides because some cases need a starting point other than the defaults.
    std::function<void(Preferences& before, Preferences& after)> change;
    std::vector<std::string> effects;
    bool engine;
  };
  using T = preferences::ActivationTriggerKind;
  const std::vector<Case> cases = {
      {"nothing", [](Preferences&, Preferences&) {}, {}, false},
      {"hotkey only", [](Preferences&, Preferences& a) { a.dropZone.toggleHotkey = "ControlLeft+KeyQ"; }, {}, true},
      {"edge side only", [](Preferences&, Preferences& a) { a.dropZone.edgeSide = preferences::ScreenEdge::top; }, {}, false},
      {"opacity only", [](Preferences&, Preferences& a) { a.general.backgroundOpacity = 0.5f; }, {}, false},
      {"triggers reordered",
       [](Preferences& b, Preferences& a) {
         // The same two triggers in another order count as a change, so the comparison behind this
         // respects order.
         b.activation.enabledTriggers = {T::dwellEdge, T::clutchKey};
         a.activation.enabledTriggers = {T::clutchKey, T::dwellEdge};
       },
       {}, true},
      {"dwell time", [](Preferences&, Preferences& a) { a.activation.dwellThresholdMs += 1; }, {}, true},
      {"alignment", [](Preferences&, Preferences& a) { a.dropZone.edgeAlignment = preferences::EdgeAlignment::start; }, {}, true},
      {"launch at login", [](Preferences&, Preferences& a) { a.general.launchOnStartup = true; }, {"autostart on"}, false},
      {"light to system on a dark desktop",
       [](Preferences& b, Preferences& a) {
         // With dark_system set, following the system resolves to dark, so leaving light changes
         // the icon.
         b.general.theme = ThemeMode::light;
         a.general.theme = ThemeMode::system;
       },
       {"icon dark"}, false},
      {"system to light",
       [](Preferences& b, Preferences& a) {
         // An explicit light theme wins over the dark desktop, so the icon turns light.
         b.general.theme = ThemeMode::system;
         a.general.theme = ThemeMode::light;
       },
       {"icon light"}, false},
  };
  dark_system = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Preferences before = Preferences::defaults(), after = Preferences::defaults();
    c.change(before, after);
    // The old preferences go in first, then the marker, and the records are cleared last, so what
    // is seen afterwards comes from apply alone.
    state->preferences->replace(before);
    put_engine();
    effects_calls.clear();
    clear_records();
    const auto posts = dock->posts().size();
    EXPECT_EQ(apply(after), "ok null");
    EXPECT_EQ(effects_calls, c.effects);
    EXPECT_EQ(config_installed(), c.engine);
    EXPECT_EQ(*state->preferences->get(), after);
    // Exactly one post per apply, even for the case that changes nothing. It is an ASSERT because
    // back() needs an element.
    ASSERT_EQ(dock->posts().size(), posts + 1);
    EXPECT_EQ(dock->posts().back().message, dock::WM_DOCK_PREFS_CHANGED);
    const auto evs = events();
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0], "preferences-changed " + json::to_json(after));
  }
}

TEST_F(SettingsCommands, AnEmptySlotGetsNoConfigurationAndTheChangeIsSaved) {
  Preferences next = Preferences::defaults();
  // A dwell time is one of the changes that reach an engine, so the empty slot is really put to
  // the test.
  next.activation.dwellThresholdMs = 999;
  EXPECT_EQ(apply(next), "ok null");
  {
    // Applying must not create an engine either.
    std::lock_guard lock(state->engine.mutex);
    EXPECT_FALSE(state->engine.value);
  }
  // Preferences are written in the background, so the queue is drained before looking on disk.
  state::drain_pending_writes(*state);
  bool saved = false;
  // Searches the whole tree, so the test does not depend on the folder the file is kept in.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folders.app_data)) {
    if (e.path().filename() == "preferences.json") saved = true;
  }
  EXPECT_TRUE(saved);
}

TEST_F(SettingsCommands, WithoutADockNothingIsPosted) {
  {
    // Empties the state's slot. The fixture's own dock pointer stays usable and shows that nothing
    // was posted.
    std::lock_guard lock(state->dock.mutex);
    state->dock.value.reset();
  }
  EXPECT_EQ(apply(Preferences::defaults()), "ok null");
  EXPECT_THAT(dock->posts(), IsEmpty());
}

TEST_F(SettingsCommands, FactsAboutTheApplication) {
  // The version is spelled out and has to change along with the application's.
  EXPECT_EQ(call("get_app_info"), "ok {\"version\":\"0.3.1\",\"platform\":\"" + std::string(app_platform_name()) + "\"}");
  const auto accent = call("get_system_accent");
  // The colour differs between systems, so just the shape of the reply is checked.
  EXPECT_THAT(accent, ::testing::StartsWith("ok {\"r\":"));
  EXPECT_THAT(accent, HasSubstr(",\"g\":"));
  EXPECT_THAT(accent, HasSubstr(",\"b\":"));
  EXPECT_EQ(call("get_preferences"), "ok " + json::to_json(*state->preferences->get()));
  // No engine was put in the slot, and stopping still succeeds.
  EXPECT_EQ(call("stop_activation"), "ok null");
}

}  // namespace
}  // namespace quorvantel::commands
