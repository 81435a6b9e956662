/*
 * Downloads an update package to disk, checks it and works out how to start it. download_verified
 * hands its new folder to a Package before writing anything, so each later failure cleans up
 * simply by returning. The sink callbacks write and count the chunks; after the transfer the
 * stream is closed, the length compared, `on_finish` called and the signature verified, in that
 * order. package_kind and installer_launch work only on the bytes and the path given to them.
 */
#include "modules/updater/package.hpp"

#include <fstream>

#include "modules/updater/minisign.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/url.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::updater {
namespace http = platform::http;

// The source's folder is cleared explicitly, because a moved-from path has no specified value and
// the source's destructor would otherwise delete the folder the new object now owns.
Package::Package(Package&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::move(other.file_)), keep_(other.keep_) {
  other.folder_.clear();
}

Package::~Package() {
  // An empty folder marks a default-made or moved-from object, which has nothing to remove. A
  // destructor cannot report a failure, so the result is dropped.
  if (!keep_ && !folder_.empty()) (void)platform::remove_all(folder_);
}

std::expected<void, std::string> Package::rename_to(std::string_view name) {
  const auto to = folder_ / platform::path_from_utf8(name);
  if (auto moved = platform::rename_path(file_, to); !moved) return std::unexpected(moved.error().message);
  // Updated only after the rename succeeded, so file() keeps naming the existing file on an error.
  file_ = to;
  return {};
}

std::expected<Package, std::string> download_verified(const FoundUpdate& found, const std::filesystem::path& temp_root,
                                                      const ChunkFn& on_chunk, const std::function<void()>& on_finish) {
  const auto url = util::parse_url(found.download_url);
  if (!url || url->scheme != "https") return std::unexpected("download URL is not HTTPS");

  // A folder nobody else can have made or looked into: a fresh random name, owner only.
  const auto folder = temp_root / ("quorvantel-update-" + util::new_uuid_v4());
  if (auto made = platform::create_dir_exclusive(folder); !made)
    return std::unexpected("cannot make the download folder: " + made.error().message);
  std::error_code ignored;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ignored);
  Package package(folder, folder / "package");

  // Declared after `package` and therefore destroyed before it: on an early return the file is
  // closed before its folder is removed.
  std::ofstream out(package.file(), std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected("cannot write the package in " + platform::path_to_utf8(folder));

  const Transport& t = found.transport;
  http::Request request;
  request.url = url->href();
  request.headers = found.headers;
  request.headers.push_back({"Accept", "application/octet-stream"});
  request.user_agent = t.user_agent;
  request.ca_file = t.ca_file;
  request.connect_timeout = t.connect_timeout;
  request.total_timeout = std::chrono::milliseconds(0);  // a big package on a slow line may take long
  request.stall_timeout = t.stall_timeout;
  request.max_body_bytes = t.max_package_bytes;
  request.redirects = http::Redirects::follow_https;

  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  http::Sink sink;
  sink.on_head = [&](const http::ResponseHead& head) -> std::expected<void, std::string> {
    if (head.status < 200 || head.status > 299)
      return std::unexpected("Download request failed with status: " + std::to_string(head.status));
    // Stays empty when the server gives no length; the comparison after the transfer is then
    // skipped.
    announced = head.content_length;
    return {};
  };
  sink.on_chunk = [&](std::string_view chunk) -> std::expected<void, std::string> {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // Testing the stream after each write ends the download at the first failed write.
    if (!out) return std::unexpected("cannot write the package (disk full?)");
    received += chunk.size();
    if (on_chunk) on_chunk(chunk.size(), announced);
    return {};
  };
  auto sent = http::send(request, &sink);
  // Closing flushes what is still buffered, so a write error may show only now, which is why `out`
  // is tested once more below. The file must also be complete before verify_minisign opens it by
  // its path.
  out.close();
  if (!sent) return std::unexpected(sent.error().message);
  if (!out) return std::unexpected("cannot write the package (disk full?)");
  // With 1000 bytes announced and 900 received, the package is refused here before any signature
  // work.
  if (announced && received != *announced)
    return std::unexpected("the package ended after " + std::to_string(received) + " of " +
                           std::to_string(*announced) + " bytes");
  // Tells the caller that the body is complete, not that it is verified: the signature check can
  // still fail afterwards.
  if (on_finish) on_finish();

  if (auto verified = verify_minisign(t.public_key, found.signature, package.file()); !verified)
    return std::unexpected("signature check failed: " + verified.error());
  // The move into the result empties the local object, so its destructor leaves the folder alone.
  return package;
}

std::expected<PackageKind, std::string> package_kind(std::string_view head) {
  static constexpr std::string_view compound_file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (head.starts_with(compound_file)) return PackageKind::msi;
  // The DOS header is 0x40 bytes long and keeps the offset of the PE header in its last four, so
  // this size makes them readable.
  if (head.size() >= 0x40 && head.starts_with("MZ")) {
    std::uint32_t pe = 0;
    // The offset is little-endian, so the highest byte is taken first: 80 00 00 00 gives 0x80, or
    // 128.
    for (int i = 3; i >= 0; --i) pe = (pe << 8) | static_cast<unsigned char>(head[0x3C + i]);
    // Subtracting from the size, at least 0x40 here, cannot wrap, whereas adding 4 to a huge `pe`
    // could. The explicit length keeps the two zero bytes in the comparison.
    if (pe <= head.size() - 4 && head.substr(pe, 4) == std::string_view("PE\0\0", 4)) return PackageKind::program;
  }
  return std::unexpected("the package is neither a Windows Installer package nor a program");
}

Launch installer_launch(PackageKind kind, const std::string& file) {
  // The quotes keep a path with blanks together as one argument; /passive shows progress without
  // asking questions.
  if (kind == PackageKind::msi) return {"msiexec.exe", "/i \"" + file + "\" /passive"};
  return {file, ""};
}

}  // namespace quorvantel::modules::updater
