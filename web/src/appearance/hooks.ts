import { useEffect, useState } from "react";
import { applyAppearance, applyTheme, computeAppearance, DEFAULT_ACCENT, type AppearancePreferences, type Rgb, themeAttribute } from "./appearance";
import { askSystemAccent, followPreferences } from "./core";

const REDUCE_QUERY = "(prefers-reduced-motion: reduce)";

function systemQuery(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(REDUCE_QUERY) : null;
}

// Whether the desktop asks for reduced motion, following its changes.
export function useSystemReducedMotion(): boolean {
  const [reduce, setReduce] = useState(() => systemQuery()?.matches ?? false);
  useEffect(() => {
    const query = systemQuery();
    if (!query) return;
    const onChange = () => setReduce(query.matches);
    onChange();
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return reduce;
}

// The two hooks below write the document root straight from the replies and events and hold
// no state: a new look re-renders no component of the view that mounts them.

export function useTheme(): void {
  useEffect(() => followPreferences((prefs) => applyTheme(document.documentElement, themeAttribute(prefs?.general?.theme))), []);
}

export function useAppearance(): void {
  useEffect(() => {
    const root = document.documentElement;
    const query = systemQuery();
    let prefs: AppearancePreferences | null = null;
    let accent: Rgb = DEFAULT_ACCENT;
    const apply = () => applyAppearance(root, computeAppearance(prefs, accent, query?.matches ?? false));
    apply();
    const stopPrefs = followPreferences((record) => {
      prefs = record;
      apply();
    });
    const stopAccent = askSystemAccent((reply) => {
      accent = reply;
      apply();
    });
    query?.addEventListener("change", apply);
    return () => {
      stopPrefs();
      stopAccent();
      query?.removeEventListener("change", apply);
    };
  }, []);
}

function rootAsksReduced(): boolean {
  return document.documentElement.getAttribute("data-reduced-motion") === "true";
}

export function useReducedMotion(): boolean {
  const system = useSystemReducedMotion();
  const [attribute, setAttribute] = useState(false);
  useEffect(() => {
    const root = document.documentElement;
    setAttribute(rootAsksReduced());
    const observer = new MutationObserver(() => setAttribute(rootAsksReduced()));
    observer.observe(root, { attributes: true, attributeFilter: ["data-reduced-motion"] });
    return () => observer.disconnect();
  }, []);
  return system || attribute;
}
