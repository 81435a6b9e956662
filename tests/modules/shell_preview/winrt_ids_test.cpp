/*
 * Checks the code that turns WinRT generic types into interface identifiers, from the bottom up.
 * SHA-1 is compared with known digests, GUID parsing and printing with each other, and then the
 * derivation with a published identifier. The last test feeds the module's own signatures through
 * that chain and compares the results with the identifiers it lists, so a mistyped constant or
 * signature shows up here.
 */
#include "modules/shell_preview/winrt_ids.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quorvantel::modules::shell_preview::winrt {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Two digits per byte with a leading zero: 0x0a gives "0a", so a 20-byte digest gives 40
  // characters.
  for (auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string sha1_hex(std::string_view text) {
  return hex(sha1(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

TEST(WinrtIds, Sha1MatchesTheStandardVectors) {
  EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // 56 bytes: the length no longer fits in the first block.
  EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // 1000 bytes are 15 full 64-byte blocks (960) and 40 left over, so this runs the loop over many
  // blocks.
  EXPECT_EQ(sha1_hex(std::string(1000, 'a')), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

TEST(WinrtIds, GuidTextRoundTrips) {
  // The first group is in capitals on purpose: parsing takes either case, while printing gives
  // lower case.
  const auto g = parse_guid("9FC2B0BB-e446-44e2-aa61-9cab8f636af2");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, iid::async_operation_generic);
  EXPECT_EQ(guid_text(*g), "9fc2b0bb-e446-44e2-aa61-9cab8f636af2");
  // In order: empty, one digit short, an "x" where a dash belongs, and a "g" among the digits at
  // the right length.
  for (std::string_view bad : {"", "9fc2b0bb-e446-44e2-aa61-9cab8f636af", "9fc2b0bbxe446-44e2-aa61-9cab8f636af2",
                               "9fc2b0bb-e446-44e2-aa61-9cab8f636ag2"}) {
    EXPECT_FALSE(parse_guid(bad)) << bad;
  }
}

// A published identifier the derivation must reproduce: IVector<String>.
TEST(WinrtIds, DerivationReproducesAPublishedIdentifier) {
  const auto vector_of_string = parse_guid("913337e9-11a1-4345-a3a2-4e7f956e222d");
  ASSERT_TRUE(vector_of_string);
  // The signature text joins the generic's GUID with its argument, and the hash of that gives the
  // GUID. The 5 that opens the third group is the version digit of a name-based SHA-1 GUID.
  EXPECT_EQ(guid_text(parameterized_iid(generic_instance_signature(*vector_of_string, "string"))),
            "98b9acc1-4b56-532e-ac73-03d5291cca90");
}

TEST(WinrtIds, EveryInstanceWeUseMatchesItsSignature) {
  struct Case {
    const char* name;
    const Guid& generic;
    std::string_view argument;
    const Guid& listed;
  };
  const Case cases[] = {
      {"IAsyncOperation<StorageFile>", iid::async_operation_generic, storage_file_signature,
       iid::async_operation_storage_file},
      {"AsyncOperationCompletedHandler<StorageFile>", iid::async_operation_completed_handler_generic,
       storage_file_signature, iid::storage_file_completed_handler},
      {"IAsyncOperation<PdfDocument>", iid::async_operation_generic, pdf_document_signature,
       iid::async_operation_pdf_document},
      {"AsyncOperationCompletedHandler<PdfDocument>", iid::async_operation_completed_handler_generic,
       pdf_document_signature, iid::pdf_document_completed_handler},
      {"IAsyncOperation<UInt32>", iid::async_operation_generic, uint32_signature, iid::async_operation_uint32},
      {"AsyncOperationCompletedHandler<UInt32>", iid::async_operation_completed_handler_generic, uint32_signature,
       iid::uint32_completed_handler},
  };
  for (const Case& c : cases) {
    // Compared as text so that a mismatch prints two readable GUIDs beside the row's name.
    EXPECT_EQ(guid_text(parameterized_iid(generic_instance_signature(c.generic, c.argument))), guid_text(c.listed))
        << c.name;
  }
  // The class signatures name the classes' default interfaces as listed.
  EXPECT_NE(storage_file_signature.find(guid_text(iid::storage_file)), std::string_view::npos);
  EXPECT_NE(pdf_document_signature.find(guid_text(iid::pdf_document)), std::string_view::npos);
}

}  // namespace
}  // namespace quorvantel::modules::shell_preview::winrt
