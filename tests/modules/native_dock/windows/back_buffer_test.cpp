// The dock's back buffer and file lists without a desktop: the DIB holds the canvas bytes as
// they are, and names survive a file list exactly.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cstring>

#include "modules/native_dock/windows/back_buffer.hpp"
#include "modules/native_dock/windows/drag_out.hpp"
#include "modules/native_dock/windows/drop_target.hpp"

namespace quorvantel::modules::native_dock::win32 {
namespace {

TEST(DockBackBuffer, HoldsTheCanvasBytesAsTheyAreAndFollowsItsSize) {
  BackBuffer back;
  // One BackBuffer serves all three rounds: the first allocates, the second repeats the size, and
  // the third must grow from 7 x 3 to 40 x 12.
  for (const auto& [w, h] : {std::pair{7u, 3u}, std::pair{7u, 3u}, std::pair{40u, 12u}}) {
    auto canvas = render::Pixmap::create(w, h);
    ASSERT_TRUE(canvas);
    auto bytes = canvas->bytes();
    // Premultiplied values a blend would change: a byte pattern that shows any reordering.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + w) & 0x7F);
    canvas->mark_dirty();
    ASSERT_TRUE(back.copy_from(*canvas));
    EXPECT_EQ(back.width(), w);
    EXPECT_EQ(back.height(), h);
    const auto bits = back.bits();
    ASSERT_EQ(bits.size(), bytes.size());
    // A whole-buffer comparison catches flipped rows and swapped channels alike. With w = 7 the
    // first pixel is 7, 44, 81, 118, four different values.
    EXPECT_EQ(std::memcmp(bits.data(), bytes.data(), bytes.size()), 0);
  }
}

TEST(DockFileList, NamesComeBackAtTheirExactLengthsUnpairedSurrogatesIncluded) {
  // The second name has a lone high surrogate in the middle and the third ends in a lone low one.
  // Neither has a valid UTF-8 form, so the names must stay UTF-16 all the way, and the final check
  // compares native strings.
  const std::vector<std::filesystem::path> paths{
      std::wstring(L"C:\\in\\a.txt"), std::wstring(L"C:\\in\\odd \xD800 name.txt"),
      std::wstring(L"C:\\in\\tail\xDC01"), std::wstring(L"C:\\in\\folder")};
  IDataObject* data = create_file_list_data_object(paths);
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(data->QueryGetData(&format), S_OK);
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_NE(data->QueryGetData(&text), S_OK);
  STGMEDIUM medium{};
  ASSERT_EQ(data->GetData(&format, &medium), S_OK);
  auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  const auto back = read_file_list(drop);
  GlobalUnlock(medium.hGlobal);
  // The list's memory is freed here, before the comparison, so the names in back must be copies.
  ReleaseStgMedium(&medium);
  data->Release();
  ASSERT_EQ(back.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(back[i].native(), paths[i].native()) << i;
}

TEST(DockFileList, DoDragDropAnswersReadAsTheTargetLeftThem) {
  IDataObject* data = create_file_list_data_object({std::wstring(L"C:\\x.txt")});
  EXPECT_EQ(drag_outcome(DRAGDROP_S_DROP, DROPEFFECT_COPY, data), DragOutcome::dropped_copy);
  EXPECT_EQ(drag_outcome(DRAGDROP_S_DROP, DROPEFFECT_MOVE, data), DragOutcome::dropped_move);
  // The same arguments give dropped_move at the end of this test, so this check has to run before
  // the performed effect is stored on the object.
  EXPECT_EQ(drag_outcome(DRAGDROP_S_DROP, DROPEFFECT_NONE, data), DragOutcome::refused);
  EXPECT_EQ(drag_outcome(DRAGDROP_S_CANCEL, DROPEFFECT_NONE, data), DragOutcome::cancelled);
  // The result code is read before the effect: an error counts as cancelled even with a copy
  // effect beside it.
  EXPECT_EQ(drag_outcome(E_UNEXPECTED, DROPEFFECT_COPY, data), DragOutcome::cancelled);
  // An optimised move answers no effect and leaves the performed one on the data object.
  const auto performed = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Performed DropEffect"));
  FORMATETC format{performed, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
  *static_cast<DWORD*>(GlobalLock(medium.hGlobal)) = DROPEFFECT_MOVE;
  GlobalUnlock(medium.hGlobal);
  // TRUE hands the memory to the data object, which frees it, so the test must not release the
  // medium after a successful call.
  ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);
  EXPECT_EQ(drag_outcome(DRAGDROP_S_DROP, DROPEFFECT_NONE, data), DragOutcome::dropped_move);
  data->Release();
}

TEST(DockDropSource, EscapeCancelsAndLettingGoDrops) {
  IDropSource* source = create_dock_drop_source();
  // Escape wins although the left button is still down.
  EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON), S_OK);
  // Only the left button holds the drag, so letting it go drops even while the right one stays
  // pressed.
  EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON), DRAGDROP_S_DROP);
  EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  // This answer leaves the cursor to OLE, so the dock draws none of its own.
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  source->Release();
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::win32
