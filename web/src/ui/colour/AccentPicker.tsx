import { useTranslation } from "../../i18n";
import { useSystemAccent } from "../../appearance/core";
import { ColourPicker, Swatch, type ColourPickerProps } from "./ColourPicker";
import { ACCENT_PRESETS } from "./colour";

export function AccentPicker({ value, onChange }: ColourPickerProps) {
  const { t } = useTranslation();
  const system = useSystemAccent();
  return (
    <ColourPicker
      value={value}
      onChange={onChange}
      look={{
        texts: "settings.accent",
        presets: ACCENT_PRESETS,
        emptyColour: system,
        ringGap: "var(--color-card)",
        clearLabel: t("settings.accent.followSystem"),
        clearText: t("settings.accent.system"),
        clearMark: (cleared) => <Swatch colour={system} size={12} selected={cleared} ringGap="var(--color-card)" />,
      }}
    />
  );
}
