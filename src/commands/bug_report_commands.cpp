/*
 * Connects the two bug report commands to the report module. The preview builds a report and
 * replies at once, while the submission fills a context with settings and callbacks, hands it over
 * and replies from a completion callback. Both build the report from the same preferences summary,
 * so the preview and the upload draw on the same sources.
 */
#include "commands/bug_report_commands.hpp"

#include <memory>

#include "modules/bug_report/browser.hpp"
#include "modules/bug_report/collect.hpp"
#include "modules/bug_report/installation.hpp"
#include "modules/bug_report/review_url.hpp"
#include "modules/bug_report/upload.hpp"
#include "service_settings.hpp"
#include "state/app_state.hpp"

namespace quorvantel::commands {
namespace {

namespace br = modules::bug_report;

// The five settings and the stash's length, each lock held only while copying.
br::PrefsSummary summary_of(const state::AppState& state) {
  const auto prefs = state.preferences->get();
  const std::size_t items = state.stash->snapshot()->size();
  return br::summarise_prefs(*prefs, items);
}

}  // namespace

void prepare_bug_report(Call& call) {
  call.reply(br::preview_of(br::build_bug_report(call.app, summary_of(*call.state))));
}

void submit_bug_report_to_browser(Call& call) {
  const auto& settings = service_settings();
  br::SubmitContext context;
  // The app and the shared state are captured by value because collection may run after the call
  // object is gone. The report is built afresh here, so preferences changed since the preview show
  // up in it.
  context.collect = [app = call.app, state = call.state] {
    auto report = br::build_bug_report(app, summary_of(*state));
    return std::pair{std::move(report), br::install_tag(br::installation_id(*state->persister))};
  };
  context.endpoint = br::bug_stage_endpoint();
  context.post.ca_file = std::string(settings.tls_ca_file);
  context.proof_label = std::string(settings.proof_label);
  context.review_hosts = br::allowed_review_hosts();
  context.allow_http = br::review_allows_http();
  context.open = br::open_in_browser;
  // Moved out of the call into shared ownership, which lets the completion callback be copied and
  // still answer through the one responder.
  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  br::submit_bug_report_to_browser(std::move(context), call.arg<state::SubmitArgs>(0),
                                   [responder](std::expected<br::StagedBugReport, std::string> result) {
                                     if (!result) return responder->reject(std::move(result.error()));
                                     responder->resolve(json::to_json(*result));
                                   });
}

}  // namespace quorvantel::commands
