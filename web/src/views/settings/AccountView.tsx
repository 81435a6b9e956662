import { HelpSection } from "./help/HelpSection";
import type { TabProps } from "./tabContract";

// Updates above, help below; each place is filled by its own section.
export function AccountView(_props: TabProps) {
  return (
    <div className="flex flex-col gap-[20px]">
      <div data-place="updates" />
      <div data-place="help">
        <HelpSection />
      </div>
    </div>
  );
}
