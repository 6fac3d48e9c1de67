/*
 * Opens a PDF with QPDF under a given password and copies what QPDF reports about its encryption
 * into plain fields; the yes-or-no password check runs the same opening and turns just the
 * wrong-password error into false.
 */
#include "support/encryption_facts.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

namespace zarvo::test {

EncryptionFacts pdf_encryption(const std::string& path, const std::string& password) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str(), password.c_str());
  EncryptionFacts facts;
  int R = 0, P = 0, V = 0;
  QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
  facts.encrypted = pdf.isEncrypted(R, P, V, stream, string, file);
  facts.aes256 = R == 6 && stream == QPDF::e_aesv3 && string == QPDF::e_aesv3 && file == QPDF::e_aesv3;
  facts.user_password_matched = pdf.userPasswordMatched();
  facts.owner_password_matched = pdf.ownerPasswordMatched();
  facts.may_print_low = pdf.allowPrintLowRes();
  facts.may_print_high = pdf.allowPrintHighRes();
  facts.may_extract = pdf.allowExtractAll();
  return facts;
}

bool pdf_opens_with(const std::string& path, const std::string& password) {
  try {
    pdf_encryption(path, password);
    return true;
  } catch (const QPDFExc& e) {
    // A damaged or missing file is not a refused password, so its error goes on to the caller.
    if (e.getErrorCode() == qpdf_e_password) return false;
    throw;
  }
}

}  // namespace zarvo::test
