// Puts a PEM certificate into the current user's Root store, so that the Windows network tests
// under wine trust their local servers' CA.
//   qv_ca_import.exe ca.pem
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qv_ca_import ca.pem\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  DWORD size = 0;
  // A null output buffer makes this call decode nothing and only report in size how many bytes the
  // certificate needs. The empty check has to come first, because a length of 0 tells the API to
  // treat the text as null-terminated instead of as empty.
  if (pem.empty() || !CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                           nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "qv_ca_import: %s is no PEM certificate\n", argv[1]);
    return 1;
  }
  std::vector<BYTE> der(size);
  // The second pass decodes into the buffer that the first pass sized.
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                       nullptr, nullptr);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (store == nullptr) {
    std::fprintf(stderr, "qv_ca_import: cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  // Replacing an existing copy lets the program run again with the same certificate and still
  // succeed.
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // The error is saved before the store is closed, since closing may overwrite the thread's last
  // error.
  const DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!added) {
    std::fprintf(stderr, "qv_ca_import: the store refused the certificate (%lu)\n", error);
    return 1;
  }
  std::puts("imported");
  return 0;
}
