// The one English text table. Values are inserted as they are: views show texts as plain
// text, never as markup. A key the table lacks comes back as the key itself.
import i18next, { type i18n } from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./en.json";

/** Sets up the translation layer once, synchronously, before anything renders. */
export function setupTranslations(): i18n {
  if (i18next.isInitialized) return i18next;
  void i18next.use(initReactI18next).init({
    resources: { en: { translation: en } },
    lng: "en",
    fallbackLng: "en",
    ns: ["translation"],
    defaultNS: "translation",
    interpolation: { escapeValue: false },
    initAsync: false,
    showSupportNotice: false,
    react: { useSuspense: false },
  });
  return i18next;
}
