// What the appearance hooks and the accent picker ask of the core: the preferences record (and
// its later versions) and the system accent. Replies after unmount are dropped.
import { useEffect, useState } from "react";
import { bridge } from "../shell";
import { DEFAULT_ACCENT, type AppearancePreferences, type Rgb } from "./appearance";

interface AccentReply {
  r: number;
  g: number;
  b: number;
}

export function usePreferencesRecord(): AppearancePreferences | null {
  const [prefs, setPrefs] = useState<AppearancePreferences | null>(null);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | undefined;
    const shell = bridge();
    shell.invoke<AppearancePreferences>("get_preferences").then(
      (reply) => {
        if (live) setPrefs(reply);
      },
      () => {},
    );
    shell
      .listen<AppearancePreferences>("preferences-changed", (record) => {
        if (live) setPrefs(record.payload);
      })
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else unlisten();
        },
        () => {},
      );
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  return prefs;
}

export function useSystemAccent(): Rgb {
  const [accent, setAccent] = useState<Rgb>(DEFAULT_ACCENT);
  useEffect(() => {
    let live = true;
    bridge()
      .invoke<AccentReply>("get_system_accent")
      .then(
        ({ r, g, b }) => {
          if (live) setAccent([r, g, b]);
        },
        () => {},
      );
    return () => {
      live = false;
    };
  }, []);
  return accent;
}
