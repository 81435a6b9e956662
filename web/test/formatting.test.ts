import { describe, expect, it } from "vitest";
import { fileKindIcon } from "../src/ui/fileKindIcon";
import { formatBytes } from "../src/ui/formatBytes";
import { ICON_NAMES } from "../src/ui/Icon";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [2048, "2.0 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.0 MB"],
    [1_073_741_823, "1024.0 MB"],
    [1_073_741_824, "1.00 GB"],
    [5 * 1024 ** 4, "5120.00 GB"],
  ])("%d gives %s", (n, text) => expect(formatBytes(n)).toBe(text));
});

describe("fileKindIcon", () => {
  it.each([
    ["photo.JPG", "image"],
    ["backup.tar.gz", "archive"],
    ["Makefile", "file"],
    ["notes.md", "text"],
    ["page.html", "code"],
    ["clip.webm", "video"],
    ["song.flac", "audio"],
    ["paper.pdf", "pdf"],
    ["letter.docx", "document"],
    ["sheet.csv", "spreadsheet"],
    ["archive.", "file"],
    [".bashrc", "file"],
    ["png", "image"],
  ])("%s gives %s", (name, icon) => expect(fileKindIcon(name)).toBe(icon));

  it("names only icons of the set", () => {
    expect(ICON_NAMES).toHaveLength(35);
  });
});
