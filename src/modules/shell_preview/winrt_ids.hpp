#pragma once
// Interface identifiers of the few Windows Runtime types the PDF renderer path uses. The
// toolchain ships no declarations for them, so they are written out here from the published
// interface definitions. An instance of a generic interface (an operation with a result type)
// has an identifier derived from its type signature (a name-based UUID, version 5); the
// function below derives it, and the tests check every instance listed here against it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvantel::modules::shell_preview::winrt {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hex digits in either case), or none.
std::optional<Guid> parse_guid(std::string_view text);
// The same form in lower case.
std::string guid_text(const Guid& guid);

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes);

// The identifier of a generic instance from its signature, e.g.
// "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};u4)" for an operation giving a UInt32.
Guid parameterized_iid(std::string_view signature);

// Plain interfaces and the generic interfaces the instances are made from.
namespace iid {
inline constexpr Guid storage_file_statics{0x5984c710, 0xdaf2, 0x43c8, {0x8b, 0xb4, 0xa4, 0xd3, 0xea, 0xcf, 0xd0, 0x3f}};
inline constexpr Guid storage_file{0xfa3f6186, 0x4214, 0x428c, {0xa6, 0x4c, 0x14, 0xc9, 0xac, 0x73, 0x15, 0xea}};
inline constexpr Guid pdf_document_statics{0x433a0b5f, 0xc007, 0x4788, {0x90, 0xf2, 0x08, 0x14, 0x3d, 0x92, 0x25, 0x99}};
inline constexpr Guid pdf_document{0xac7ebedd, 0x80fa, 0x4089, {0x84, 0x6e, 0x81, 0xb7, 0x7f, 0xf5, 0xa8, 0x6c}};
inline constexpr Guid pdf_page{0x9db4b0c8, 0x5320, 0x4cfc, {0xad, 0x76, 0x49, 0x3f, 0xda, 0xd0, 0xe5, 0x94}};
inline constexpr Guid pdf_page_render_options{0x3c98056f, 0xb7cf, 0x4c29, {0x9a, 0x04, 0x52, 0xd9, 0x02, 0x67, 0xf4, 0x25}};
inline constexpr Guid random_access_stream{0x905a0fe1, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
inline constexpr Guid input_stream{0x905a0fe2, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
inline constexpr Guid data_reader_factory{0xd7527847, 0x57da, 0x4e15, {0x91, 0x4c, 0x06, 0x80, 0x66, 0x99, 0xa0, 0x98}};
inline constexpr Guid data_reader{0xe2b50029, 0xb4c1, 0x4314, {0xa4, 0xb8, 0xfb, 0x81, 0x3a, 0x2f, 0x27, 0x5e}};
inline constexpr Guid async_action{0x5a648006, 0x843a, 0x4da9, {0x86, 0x5b, 0x9d, 0x26, 0xe5, 0xdf, 0xad, 0x7b}};
inline constexpr Guid async_action_completed_handler{0xa4ed5c81, 0x76c9, 0x40bd, {0x8b, 0xe6, 0xb1, 0xd9, 0x0f, 0xb2, 0x0a, 0xe7}};
inline constexpr Guid agile_object{0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

// The generic interfaces IAsyncOperation`1 and AsyncOperationCompletedHandler`1.
inline constexpr Guid async_operation_generic{0x9fc2b0bb, 0xe446, 0x44e2, {0xaa, 0x61, 0x9c, 0xab, 0x8f, 0x63, 0x6a, 0xf2}};
inline constexpr Guid async_operation_completed_handler_generic{
    0xfcdcf02c, 0xe5d8, 0x4478, {0x91, 0x5a, 0x4d, 0x90, 0xb7, 0x4b, 0x83, 0xa5}};

// Instances: operations giving a StorageFile, a PdfDocument or a UInt32, and their handlers.
inline constexpr Guid async_operation_storage_file{0x5e52f8ce, 0xaced, 0x5a42, {0x95, 0xb4, 0xf6, 0x74, 0xdd, 0x84, 0x88, 0x5e}};
inline constexpr Guid storage_file_completed_handler{0xe521c894, 0x2c26, 0x5946, {0x9e, 0x61, 0x2b, 0x5e, 0x18, 0x8d, 0x01, 0xed}};
inline constexpr Guid async_operation_pdf_document{0xd6b166ec, 0x099a, 0x5ee2, {0xad, 0x2e, 0xf4, 0xc8, 0x86, 0x14, 0xaa, 0xbb}};
inline constexpr Guid pdf_document_completed_handler{0x8d4950b3, 0x629d, 0x5d7d, {0x84, 0xcc, 0x04, 0xc0, 0xdc, 0xf7, 0x94, 0x2b}};
inline constexpr Guid async_operation_uint32{0xef60385f, 0xbe78, 0x584b, {0xaa, 0xef, 0x78, 0x29, 0xad, 0xa2, 0xb0, 0xde}};
inline constexpr Guid uint32_completed_handler{0x9343b6e7, 0xe3d2, 0x5e4a, {0xab, 0x2d, 0x2b, 0xce, 0x49, 0x19, 0xa6, 0xa4}};
}  // namespace iid

// The type signatures of the result types above, as the derivation spells them.
inline constexpr std::string_view storage_file_signature =
    "rc(Windows.Storage.StorageFile;{fa3f6186-4214-428c-a64c-14c9ac7315ea})";
inline constexpr std::string_view pdf_document_signature =
    "rc(Windows.Data.Pdf.PdfDocument;{ac7ebedd-80fa-4089-846e-81b77ff5a86c})";
inline constexpr std::string_view uint32_signature = "u4";

// "pinterface({generic};argument)".
std::string generic_instance_signature(const Guid& generic, std::string_view argument);

}  // namespace quorvantel::modules::shell_preview::winrt
