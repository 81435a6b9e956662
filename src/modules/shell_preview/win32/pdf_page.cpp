// First PDF pages on Windows through the Windows Runtime PDF renderer: the file is opened as
// a StorageFile, loaded as a PdfDocument, and page 0 is rendered into an in-memory stream
// whose encoded picture our own decoders read.

#include <windows.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "log/log.hpp"
#include "modules/shell_preview/encoded_image.hpp"
#include "modules/shell_preview/pixels.hpp"
#include "modules/shell_preview/shell_preview.hpp"
#include "platform/win32/com.hpp"
#include "modules/shell_preview/win32/winrt_abi.hpp"
#include "modules/shell_preview/win32/winrt_runtime.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "platform/win32/wide.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::shell_preview {

namespace ids = winrt::iid;
using platform::win32::Com;
using platform::win32::hresult_text;
using win32::abi::to_guid;

namespace {

// Waits for an operation and takes its result; the HRESULT of whichever step failed.
template <class Result>
HRESULT finish(win32::abi::IAsyncOperation<Result>* operation, const winrt::Guid& handler, Result* result) {
  // The wait must come first, because GetResults is valid only once the operation has completed.
  // The handler GUID names the completion interface for this particular Result type, so the two
  // have to be chosen together.
  if (const HRESULT hr = win32::wait_for(operation, to_guid(handler)); FAILED(hr)) return hr;
  return operation->GetResults(result);
}

// The action yields no value, but GetResults is still called because its HRESULT tells whether the
// work itself succeeded.
HRESULT finish(win32::abi::IAsyncAction* action) {
  if (const HRESULT hr = win32::wait_for(action, to_guid(ids::async_action_completed_handler)); FAILED(hr)) return hr;
  return action->GetResults();
}

// The instance of a runtime class, asked for one of its interfaces.
template <class T>
HRESULT make_instance(std::wstring_view class_name, const winrt::Guid& iid, Com<T>& out) {
  // Activation hands out the general IInspectable. The query adds a reference of its own to `out`,
  // so the instance stays alive when this pointer is released on return.
  Com<IInspectable> instance;
  if (const HRESULT hr = win32::activate_instance(class_name, instance.put()); FAILED(hr)) return hr;
  return instance->QueryInterface(to_guid(iid), out.put_void());
}

// Runs inside the apartment its caller has entered. Each step needs the object of the one before:
// file, document, page, stream, bytes, picture. The Com pointers release what they hold on every
// early return.
std::optional<ShellPreviewImage> render(std::string_view path, std::uint32_t target) {
  using namespace win32::abi;

  // The file.
  Com<IStorageFile> file;
  {
    // The block limits the factory and the operation to this step; only the file outlives it.
    Com<IStorageFileStatics> statics;
    Com<IAsyncOperation<IStorageFile*>> opening;
    win32::HString wide_path;
    HRESULT hr = win32::get_activation_factory(L"Windows.Storage.StorageFile", to_guid(ids::storage_file_statics),
                                               statics.put_void());
    // Each call runs only if the previous one succeeded, so the single check below reports the
    // first failure.
    if (SUCCEEDED(hr)) hr = wide_path.assign(platform::win32::widen(path));
    if (SUCCEEDED(hr)) hr = statics->GetFileFromPathAsync(wide_path.get(), opening.put());
    if (FAILED(hr)) {
      log::warn(pdf_log_target, "windows_pdf: GetFileFromPathAsync failed path={} err={}", path, hresult_text(hr));
      return std::nullopt;
    }
    // A success code with a null file also counts as failure and is logged as E_POINTER, since hr
    // itself would read as success.
    if (hr = finish(opening.get(), ids::storage_file_completed_handler, file.put()); FAILED(hr) || !file) {
      log::warn(pdf_log_target, "windows_pdf: GetFileFromPathAsync.get() failed path={} err={}", path,
                hresult_text(FAILED(hr) ? hr : E_POINTER));
      return std::nullopt;
    }
  }

  // The document (never with a password).
  Com<IPdfDocument> document;
  {
    Com<IPdfDocumentStatics> statics;
    Com<IAsyncOperation<IPdfDocument*>> loading;
    HRESULT hr = win32::get_activation_factory(L"Windows.Data.Pdf.PdfDocument", to_guid(ids::pdf_document_statics),
                                               statics.put_void());
    if (SUCCEEDED(hr)) hr = statics->LoadFromFileAsync(file.get(), loading.put());
    if (FAILED(hr)) {
      log::warn(pdf_log_target, "windows_pdf: LoadFromFileAsync failed path={} err={}", path, hresult_text(hr));
      return std::nullopt;
    }
    // Opening the file does not show that it is a readable PDF; that comes out here, after the
    // wait. A null document is treated like a null file above.
    if (hr = finish(loading.get(), ids::pdf_document_completed_handler, document.put()); FAILED(hr) || !document) {
      log::warn(pdf_log_target,
                "windows_pdf: LoadFromFileAsync.get() failed (encrypted / malformed / DRM PDF?) path={} err={}", path,
                hresult_text(FAILED(hr) ? hr : E_POINTER));
      return std::nullopt;
    }
  }

  // The first page.
  std::uint32_t pages = 0;
  if (FAILED(document->get_PageCount(&pages))) return std::nullopt;
  // Checked before GetPage, because index 0 exists only when there is at least one page.
  if (pages == 0) {
    log::warn(pdf_log_target, "windows_pdf: PDF has 0 pages path={}", path);
    return std::nullopt;
  }
  Com<IPdfPage> page;
  if (const HRESULT hr = document->GetPage(0, page.put()); FAILED(hr) || !page) {
    log::warn(pdf_log_target, "windows_pdf: GetPage(0) failed path={} err={}", path,
              hresult_text(FAILED(hr) ? hr : E_POINTER));
    return std::nullopt;
  }

  // The stream, the options and the size; the longer side becomes the target.
  Com<IRandomAccessStream> stream;
  Com<IPdfPageRenderOptions> options;
  Size size{};
  // The chain stops at the first failure, so the page size is asked for only once both objects
  // exist.
  if (FAILED(make_instance(L"Windows.Storage.Streams.InMemoryRandomAccessStream", ids::random_access_stream, stream)) ||
      FAILED(make_instance(L"Windows.Data.Pdf.PdfPageRenderOptions", ids::pdf_page_render_options, options)) ||
      FAILED(page->get_Size(&size))) {
    return std::nullopt;
  }
  // The page size is used for its proportions and to turn away pages without a usable size before
  // anything is rendered.
  const auto chosen = choose_render_size(size.width, size.height, target);
  if (!chosen) {
    log::warn(pdf_log_target, "windows_pdf: page has non-positive size path={} w={} h={}", path, size.width,
              size.height);
    return std::nullopt;
  }
  // Only one side is set, which leaves the renderer to derive the other from the page's
  // proportions. The value passed is the target itself, and the computed width and height are not
  // used here. The setters' results are ignored, so rendering goes ahead even if one is refused.
  if (chosen->width_given) {
    (void)options->put_DestinationWidth(target);
  } else {
    (void)options->put_DestinationHeight(target);
  }

  // Render.
  {
    Com<IAsyncAction> rendering;
    // Success here means only that rendering has started. The stream is not read until finish has
    // waited for the action and returned its result.
    HRESULT hr = page->RenderWithOptionsToStreamAsync(stream.get(), options.get(), rendering.put());
    if (FAILED(hr)) {
      log::warn(pdf_log_target, "windows_pdf: RenderWithOptionsToStreamAsync failed path={} err={}", path,
                hresult_text(hr));
      return std::nullopt;
    }
    if (hr = finish(rendering.get()); FAILED(hr)) {
      log::warn(pdf_log_target, "windows_pdf: RenderWithOptionsToStreamAsync.get() failed path={} err={}", path,
                hresult_text(hr));
      return std::nullopt;
    }
  }

  // The encoded bytes.
  std::uint64_t length = 0;
  // Moves the position back to the first byte, so that the reader below gets the encoded picture
  // from its start.
  if (FAILED(stream->Seek(0)) || FAILED(stream->get_Size(&length))) return std::nullopt;
  if (length == 0) {
    log::warn(pdf_log_target, "windows_pdf: render produced empty / oversized stream path={} size={}", path, length);
    return std::nullopt;
  }
  // LoadAsync and ReadBytes count in 32 bits. Without this check a length of 4294967306 would
  // narrow to 10 and cut the picture short.
  if (length > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto count = static_cast<std::uint32_t>(length);
  std::vector<std::uint8_t> bytes(count);
  {
    Com<IInputStream> input;
    Com<IDataReaderFactory> factory;
    Com<IDataReader> reader;
    Com<IAsyncOperation<std::uint32_t>> loading;
    std::uint32_t loaded = 0;
    // The order matters: the reader is made over the stream's input interface, LoadAsync fills its
    // buffer, and only then can ReadBytes copy from it. A load that ends with fewer than `count`
    // bytes is a failure, as ReadBytes would ask for more than the buffer holds.
    if (FAILED(stream->QueryInterface(to_guid(ids::input_stream), input.put_void())) ||
        FAILED(win32::get_activation_factory(L"Windows.Storage.Streams.DataReader", to_guid(ids::data_reader_factory),
                                             factory.put_void())) ||
        FAILED(factory->CreateDataReader(input.get(), reader.put())) || !reader ||
        FAILED(reader->LoadAsync(count, loading.put())) ||
        FAILED(finish(loading.get(), ids::uint32_completed_handler, &loaded)) || loaded < count ||
        FAILED(reader->ReadBytes(count, bytes.data()))) {
      return std::nullopt;
    }
  }

  // Decode and premultiply.
  auto picture = decode_encoded_preview(bytes);
  if (!picture) {
    log::warn(pdf_log_target, "windows_pdf: image decode failed path={} bytes={} err={}", path, bytes.size(),
              picture.error());
    return std::nullopt;
  }
  // The decoder's result carries either a picture or an error, so the picture is moved out of it
  // into the optional returned here.
  return std::move(*picture);
}

}  // namespace

std::optional<ShellPreviewImage> render_pdf_first_page(std::string_view path, std::uint32_t target) {
  // Text that is not valid UTF-8 is turned away before any path conversion, and a missing file
  // before COM is set up.
  if (!util::is_valid_utf8(path) || !platform::metadata(platform::path_from_utf8(path))) return std::nullopt;
  // The apartment has to outlive every COM pointer. Keeping the work in render ensures this, since
  // its locals are released before the apartment is left.
  const platform::win32::ComApartment apartment(COINIT_MULTITHREADED);
  return render(path, target);
}

}  // namespace quorvantel::modules::shell_preview
