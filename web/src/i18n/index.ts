// The one English text table. Values are inserted as they are: views show texts as plain
// text, never as markup. A key the table lacks comes back as the key itself.
import i18next, { type i18n } from "i18next";
import { useSyncExternalStore } from "react";
import en from "./en.json";
import { currentTranslate, onTextsChanged, type Translate } from "./texts";

export { translate, type Translate } from "./texts";

/** Sets up the translation layer once, synchronously, before anything renders. */
export function setupTranslations(): i18n {
  if (i18next.isInitialized) return i18next;
  void i18next.init({
    resources: { en: { translation: en } },
    lng: "en",
    fallbackLng: "en",
    ns: ["translation"],
    defaultNS: "translation",
    interpolation: { escapeValue: false },
    initAsync: false,
    showSupportNotice: false,
  });
  return i18next;
}

/** The texts for a component: `t` looks a key up; the component draws again when the texts change. */
export function useTranslation(): { t: Translate } {
  return { t: useSyncExternalStore(onTextsChanged, currentTranslate, currentTranslate) };
}
