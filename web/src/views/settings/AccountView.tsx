import { HelpSection } from "./help/HelpSection";
import type { TabProps } from "./tabContract";
import { UpdatesSection } from "./updates/UpdatesSection";

// Updates above, help below; each place is filled by its own section.
export function AccountView(props: TabProps) {
  return (
    <div className="flex flex-col gap-[20px]">
      <div data-place="updates">
        <UpdatesSection prefs={props.prefs} update={props.update} />
      </div>
      <div data-place="help">
        <HelpSection />
      </div>
    </div>
  );
}
