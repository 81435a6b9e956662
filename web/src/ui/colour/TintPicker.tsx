import { useTranslation } from "../../i18n";
import { Icon } from "../Icon";
import { ColourPicker, type ColourPickerProps } from "./ColourPicker";
import { NEUTRAL_GREY, TINT_PRESETS } from "./colour";

function NoTintChip({ cleared }: { cleared: boolean }) {
  return (
    <span
      aria-hidden="true"
      className="inline-flex h-3.5 w-3.5 items-center justify-center rounded-full border border-border"
      style={{ background: "linear-gradient(135deg, var(--color-surface-2), var(--color-surface-3))" }}
    >
      {cleared && <Icon name="check" size={9} strokeWidth={2.5} />}
    </span>
  );
}

export function TintPicker({ value, onChange }: ColourPickerProps) {
  const { t } = useTranslation();
  return (
    <ColourPicker
      value={value}
      onChange={onChange}
      look={{
        texts: "settings.tint",
        presets: TINT_PRESETS,
        emptyColour: NEUTRAL_GREY,
        ringGap: "var(--color-card-base)",
        clearText: t("settings.tint.none"),
        clearMark: (cleared) => <NoTintChip cleared={cleared} />,
      }}
    />
  );
}
