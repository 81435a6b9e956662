import type { IconName } from "./Icon";

const KINDS: ReadonlyArray<readonly [IconName, readonly string[]]> = [
  ["image", ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "ico", "heic", "heif", "avif"]],
  ["video", ["mp4", "mov", "avi", "mkv", "webm", "flv", "wmv", "m4v"]],
  ["audio", ["mp3", "wav", "flac", "ogg", "m4a", "aac", "wma"]],
  ["archive", ["zip", "rar", "7z", "tar", "gz", "bz2"]],
  ["pdf", ["pdf"]],
  ["document", ["doc", "docx", "odt", "rtf", "pages"]],
  ["spreadsheet", ["xls", "xlsx", "csv", "ods", "numbers"]],
  [
    "code",
    ["rs", "ts", "tsx", "js", "jsx", "py", "java", "c", "cpp", "h", "hpp", "cs", "go", "rb", "php", "html", "css", "json", "yaml", "yml", "toml", "sh"],
  ],
  ["text", ["txt", "md", "log", "cfg", "ini"]],
];

const BY_EXTENSION = new Map<string, IconName>(KINDS.flatMap(([icon, exts]) => exts.map((e) => [e, icon] as const)));

// Only the last extension counts (backup.tar.gz is an archive by its "gz").
export function fileKindIcon(name: string): IconName {
  const ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  return BY_EXTENSION.get(ext) ?? "file";
}
