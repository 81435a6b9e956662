import type { Preferences } from "../../bridge/records";

/** What every settings tab and the account view receive. */
export interface TabProps {
  prefs: Preferences;
  /** Merges whole groups over `prefs` at the top level and writes the result. */
  update: (groups: Partial<Preferences>) => void;
}
