// The page picks its view once, from the hash of its address, by exact comparison.
export type Route = "settings" | "notifications" | "search" | "preview";

export function routeFor(hash: string): Route {
  if (hash === "#search") return "search";
  if (hash === "#notifications") return "notifications";
  if (hash === "#preview" || hash.startsWith("#preview/")) return "preview";
  return "settings";
}

/** The stash item id of a preview address ("#preview/{id}"); none for "#preview" alone. */
export function previewItemId(hash: string): string | null {
  if (!hash.startsWith("#preview/")) return null;
  const id = hash.slice("#preview/".length);
  return id === "" ? null : id;
}
