/*
 * Builds a throw-away CA and two server certificates by running openssl commands through the shell
 * in a fresh mkdtemp folder. The constructor chains the steps with &&, so ok_ is true only when
 * every command exits 0, and the first failure skips the rest. The destructor deletes the folder.
 */
#include "TestCertificates.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
const std::string kEcKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
}

TestCertificates::TestCertificates() {
  char pattern[] = "/tmp/tessaly-certs-XXXXXX";
  // When mkdtemp fails, dir_ stays empty and ok_ false, so the destructor removes nothing.
  if (!mkdtemp(pattern)) return;
  dir_ = pattern;
  ok_ = run("openssl req -x509" + kEcKey + " -keyout '" + dir_ + "/ca.key' -out '" + caFile() +
            "' -days 2 -subj '/CN=Tessaly Test CA'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign") &&
        makeServer("localhost", "DNS:localhost,IP:127.0.0.1") &&
        makeServer("other", "DNS:other.test");
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

bool TestCertificates::run(const std::string& command) const {
  // Output is discarded; success is judged only by a zero exit status.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool TestCertificates::makeServer(const std::string& name, const std::string& altNames) const {
  std::string ext = dir_ + "/" + name + ".ext";
  // The extension file gives the certificate its alternative names and marks it as a non-CA server
  // certificate when the CA signs the CSR below.
  std::ofstream(ext) << "subjectAltName=" << altNames
                     << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  std::string csr = dir_ + "/" + name + ".csr";
  return run("openssl req" + kEcKey + " -keyout '" + keyFile(name) + "' -out '" + csr +
             "' -subj '/CN=" + name + "'") &&
         run("openssl x509 -req -in '" + csr + "' -CA '" + caFile() + "' -CAkey '" + dir_ +
             "/ca.key' -CAcreateserial -days 2 -out '" + certFile(name) + "' -extfile '" + ext +
             "'");
}
