#pragma once

#include <string>

namespace zarvo::test {

// How a PDF is encrypted, read with QPDF after opening it with a password.
struct EncryptionFacts {
  bool encrypted = false;
  bool aes256 = false;  // AES-256 (revision 6) for streams, strings and files
  bool user_password_matched = false;
  bool owner_password_matched = false;
  bool may_print_low = true;
  bool may_print_high = true;
  bool may_extract = true;
};

// Throws when the password does not open the file.
EncryptionFacts pdf_encryption(const std::string& path, const std::string& password = "");

// True when the password (empty: none) opens the file.
bool pdf_opens_with(const std::string& path, const std::string& password);

}  // namespace zarvo::test
