#pragma once
// The bug report's two commands: the review of what a report would hold (main thread), and the
// signed upload that ends in the browser (async, its collection and post on the blocking pool).

#include "commands/call.hpp"

namespace quorvantel::commands {

void prepare_bug_report(Call& call);
void submit_bug_report_to_browser(Call& call);

}  // namespace quorvantel::commands
