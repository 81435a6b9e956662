/*
 * Describes by hand the binary shape of the interfaces needed to open a PDF, render a page and
 * read the result back. The signatures chain together: a path becomes a storage file, the file a
 * document, the document a page, and the page renders into a random access stream whose input
 * stream feeds a data reader. The slow steps return an operation or action, which takes a
 * completion handler and gives its outcome through GetResults. A call goes through a slot position
 * and not a name, so the order and number of the virtual methods must not change.
 */
#pragma once
// The Windows Runtime interfaces the PDF path calls, declared from their published
// definitions (the toolchain has no headers for them). Each declares its methods in vtable
// order up to the last one used; slots we never call are named unused_*. Identifiers come
// from winrt_ids.hpp.

#include <windows.h>
#include <hstring.h>
#include <inspectable.h>

#include <cstdint>

#include "modules/shell_preview/winrt_ids.hpp"

namespace quorvantel::modules::shell_preview::win32::abi {

// Copies field by field without byte swapping, as both types hold the first three parts as
// numbers. The last eight bytes are spelled out because GUID keeps them in a plain array, which a
// std::array can't initialize.
constexpr GUID to_guid(const winrt::Guid& g) {
  return GUID{g.data1, g.data2, g.data3,
              {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]}};
}

// Windows.Foundation.Size: device-independent pixels.
struct Size {
  // Filled in by the system through a pointer in IPdfPage::get_Size, so the order and type of the
  // two fields are part of the binary layout.
  float width;
  float height;
};

// Windows.Foundation.AsyncStatus.
enum class AsyncStatus : std::int32_t { started = 0, completed = 1, canceled = 2, error = 3 };

// The shape shared by every completion handler delegate: Invoke(operation, status).
struct ICompletedHandler : IUnknown {
  // Sits in slot 3, right after the three IUnknown methods. Delegates derive from IUnknown and not
  // from IInspectable; the wrong base would move it to slot 6.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IInspectable* operation, AsyncStatus status) = 0;
};

// Windows.Foundation.IAsyncOperation<Result>; the handler is the instance's own delegate.
template <class Result>
struct IAsyncOperation : IInspectable {
  // An operation accepts a handler only once. If it has already finished, the handler is still
  // called, so there's no race between starting and installing.
  virtual HRESULT STDMETHODCALLTYPE put_Completed(ICompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(ICompletedHandler** handler) = 0;
  // For an interface result the parameter is a pointer to a pointer: with Result = IStorageFile*
  // it is IStorageFile**, and the caller then owns the reference it receives. It's valid only
  // after completion.
  virtual HRESULT STDMETHODCALLTYPE GetResults(Result* results) = 0;
};

// Windows.Foundation.IAsyncAction.
struct IAsyncAction : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Completed(ICompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(ICompletedHandler** handler) = 0;
  // An action has no value to hand over, so the HRESULT is the whole outcome.
  virtual HRESULT STDMETHODCALLTYPE GetResults() = 0;
};

// Windows.Storage.IStorageFile (only passed on, never called).
struct IStorageFile : IInspectable {};

// Windows.Storage.IStorageFileStatics.
struct IStorageFileStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetFileFromPathAsync(HSTRING path, IAsyncOperation<IStorageFile*>** operation) = 0;
};

// Windows.Storage.Streams.IInputStream (only passed on, never called).
struct IInputStream : IInspectable {};

// Windows.Storage.Streams.IRandomAccessStream.
struct IRandomAccessStream : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Size(std::uint64_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Size(std::uint64_t value) = 0;
  // Gives a view for reading that starts at the given position, separate from the stream's own
  // position. Position 0 reads what was rendered from its beginning.
  virtual HRESULT STDMETHODCALLTYPE GetInputStreamAt(std::uint64_t position, IInputStream** stream) = 0;
  // Typed as plain IInspectable because no output stream interface is declared here; the slot
  // keeps its shape, as interface pointers are the same size.
  virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAt(std::uint64_t position, IInspectable** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Position(std::uint64_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Seek(std::uint64_t position) = 0;
};

// Windows.Storage.Streams.IDataReader.
struct IDataReader : IInspectable {
  // Counts the bytes loaded but not yet read.
  virtual HRESULT STDMETHODCALLTYPE get_UnconsumedBufferLength(std::uint32_t* value) = 0;
  // The unused slots are declared without their real parameters, so they only hold a place and
  // must not be called as they stand. A slot needs its true signature before use.
  virtual HRESULT STDMETHODCALLTYPE unused_UnicodeEncoding() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_UnicodeEncoding() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ByteOrder() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_ByteOrder() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_InputStreamOptions() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_InputStreamOptions() = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadByte(BYTE* value) = 0;
  // Reads only what LoadAsync has already brought into the buffer and fails when length exceeds
  // that, so a load has to complete first.
  virtual HRESULT STDMETHODCALLTYPE ReadBytes(std::uint32_t length, BYTE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadBuffer() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadBoolean() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadGuid() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadInt16() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadInt32() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadInt64() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadUInt16() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadUInt32() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadUInt64() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadSingle() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadDouble() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadString() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_ReadDateTime() = 0;
  // This is slot 28, counting from 0 with six IInspectable slots in front, which puts LoadAsync at
  // 29. Dropping one line above would make LoadAsync call the wrong method.
  virtual HRESULT STDMETHODCALLTYPE unused_ReadTimeSpan() = 0;
  // The operation is a DataReaderLoadOperation, whose default interface is IAsyncOperation<UInt32>.
  virtual HRESULT STDMETHODCALLTYPE LoadAsync(std::uint32_t count, IAsyncOperation<std::uint32_t>** operation) = 0;
};

// Windows.Storage.Streams.IDataReaderFactory.
struct IDataReaderFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateDataReader(IInputStream* input, IDataReader** reader) = 0;
};

// Windows.Data.Pdf.IPdfPageRenderOptions.
struct IPdfPageRenderOptions : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE unused_SourceRect() = 0;
  virtual HRESULT STDMETHODCALLTYPE unused_put_SourceRect() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DestinationWidth(std::uint32_t* value) = 0;
  // Sets the output width in pixels, unlike the page size, which is in device-independent units.
  virtual HRESULT STDMETHODCALLTYPE put_DestinationWidth(std::uint32_t value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DestinationHeight(std::uint32_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DestinationHeight(std::uint32_t value) = 0;
};

// Windows.Data.Pdf.IPdfPage.
struct IPdfPage : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RenderToStreamAsync(IRandomAccessStream* output, IAsyncAction** action) = 0;
  // The output stream is written while the action runs, so it's complete only after the action has
  // finished.
  virtual HRESULT STDMETHODCALLTYPE RenderWithOptionsToStreamAsync(IRandomAccessStream* output,
                                                                   IPdfPageRenderOptions* options,
                                                                   IAsyncAction** action) = 0;
  virtual HRESULT STDMETHODCALLTYPE PreparePageAsync(IAsyncAction** action) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Index(std::uint32_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(Size* value) = 0;
};

// Windows.Data.Pdf.IPdfDocument.
struct IPdfDocument : IInspectable {
  // The index starts at 0 and must be below the page count.
  virtual HRESULT STDMETHODCALLTYPE GetPage(std::uint32_t index, IPdfPage** page) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PageCount(std::uint32_t* value) = 0;
};

// Windows.Data.Pdf.IPdfDocumentStatics.
struct IPdfDocumentStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadFromFileAsync(IStorageFile* file, IAsyncOperation<IPdfDocument*>** operation) = 0;
};

}  // namespace quorvantel::modules::shell_preview::win32::abi
