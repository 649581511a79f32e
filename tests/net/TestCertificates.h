#pragma once

#include <string>

// A throw-away CA and two server certificates signed by it, made with the openssl command line
// in a fresh temporary folder: one for "localhost" and 127.0.0.1, one for "other.test" only.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  bool ok() const { return ok_; }
  std::string caFile() const { return dir_ + "/ca.pem"; }
  std::string certFile(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
  std::string keyFile(const std::string& name) const { return dir_ + "/" + name + ".key"; }

 private:
  bool run(const std::string& command) const;
  bool makeServer(const std::string& name, const std::string& altNames) const;

  std::string dir_;
  bool ok_ = false;
};
