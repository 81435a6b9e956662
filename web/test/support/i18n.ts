// A translation layer for component tests, set up the page's way (one resource, escaping off),
// with only the texts the kit shows: the tests do not depend on the page's own table.
import i18next from "i18next";

export const KIT_TEXTS = {
  settings: {
    pressKey: "Press a key…",
    accent: {
      system: "System",
      custom: "Custom…",
      followSystem: "Follow system accent",
      pick: "Pick colour",
      hex: "Hex colour",
    },
    tint: {
      none: "None",
      custom: "Custom…",
      pick: "Pick colour",
      hex: "Hex colour",
    },
  },
};

export async function initTestI18n(): Promise<void> {
  if (i18next.isInitialized) return;
  await i18next.init({
    lng: "en",
    fallbackLng: "en",
    resources: { en: { translation: KIT_TEXTS } },
    interpolation: { escapeValue: false },
    showSupportNotice: false,
  });
}
