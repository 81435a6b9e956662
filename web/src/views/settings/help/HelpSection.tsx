// The account view's last block: report a bug (through the review dialog) or open the roadmap.
import { useState } from "react";
import { useTranslation } from "../../../i18n";
import { invoke } from "../../../bridge/bridge";
import { Button } from "../../../ui/Button";
import { Icon } from "../../../ui/Icon";
import { SettingRow } from "../../../ui/SettingRow";
import { SettingSection } from "../../../ui/SettingSection";
import { BugReportDialog } from "./BugReportDialog";

export function HelpSection() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const openRoadmap = () => {
    // Nothing to tell the user either way: the browser shows the page or it does not.
    invoke("open_roadmap_url").catch(() => {});
  };
  return (
    <>
      <SettingSection title={t("settings.help.title")} description={t("settings.help.description")}>
        <SettingRow
          leading={<Icon name="bolt" size={16} />}
          label={t("settings.help.reportBug")}
          hint={t("settings.help.reportBugHint")}
          control={
            <Button variant="primary" leading={<Icon name="bolt" size={13} />} onClick={() => setOpen(true)}>
              {t("settings.help.reportBug")}
            </Button>
          }
        />
        <SettingRow
          leading={<Icon name="sparkle" size={16} />}
          label={t("settings.help.requestFeature")}
          hint={t("settings.help.requestFeatureHint")}
          control={
            <Button variant="secondary" leading={<Icon name="external" size={13} />} onClick={openRoadmap}>
              {t("settings.help.browseRoadmap")}
            </Button>
          }
        />
      </SettingSection>
      <BugReportDialog open={open} onClose={() => setOpen(false)} />
    </>
  );
}
