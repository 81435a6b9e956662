import { useEffect, useState } from "react";
import { applyAppearance, applyTheme, computeAppearance, themeAttribute } from "./appearance";
import { usePreferencesRecord, useSystemAccent } from "./core";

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

export function useTheme(): void {
  const prefs = usePreferencesRecord();
  const theme = prefs?.general?.theme;
  useEffect(() => {
    applyTheme(document.documentElement, themeAttribute(theme));
  }, [theme]);
}

export function useAppearance(): void {
  const prefs = usePreferencesRecord();
  const accent = useSystemAccent();
  const systemReduce = useSystemReducedMotion();
  useEffect(() => {
    applyAppearance(document.documentElement, computeAppearance(prefs, accent, systemReduce));
  }, [prefs, accent, systemReduce]);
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
