// https: the peer's certificate and host name are always checked, against a real TLS server on
// loopback with certificates made for the test.

#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/WebClient.h"

using namespace std::chrono_literals;

namespace {

// Serves one page over TLS with the certificate and key files it is given. Loading or binding
// problems do not throw here; they show in Valid(), which a test asks before it uses Url.
class TlsServer {
public:
    TlsServer(const std::string& cert, const std::string& key) : m_server(cert.c_str(), key.c_str()) {
        m_server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure hello", "text/plain"); });
        m_server.set_tcp_nodelay(true);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() ends the listening loop; the thread must be joined before its members are destroyed.
    ~TlsServer() {
        m_server.stop();
        m_thread.join();
    }
    bool Valid() { return m_server.is_valid() && m_port > 0; }
    // The host is the caller's choice because it is the name the client compares with the
    // certificate.
    std::string Url(const std::string& host) const { return "https://" + host + ":" + std::to_string(m_port) + "/hello"; }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so a machine without openssl reports no
        // failure.
        if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl command not installed";
        ASSERT_TRUE(MakeCertificate("local", "IP:127.0.0.1,DNS:localhost"));
        ASSERT_TRUE(MakeCertificate("other", "DNS:other.example"));
    }
    // A self-signed certificate for the given subject alternative names: <name>.pem, <name>.key.
    bool MakeCertificate(const std::string& name, const std::string& altNames) {
        const std::string base = (m_dir / name).string();
        // -nodes leaves the key unencrypted, so the server can load it without a passphrase. The
        // paths are quoted for the shell but altNames is not, so it must hold no spaces or shell
        // characters.
        const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                    " -subj /CN=ravik-test -addext subjectAltName=" + altNames +
                                    " -keyout '" + base + ".key' -out '" + base + ".pem' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string Cert(const std::string& name) const { return (m_dir / (name + ".pem")).string(); }
    std::string Key(const std::string& name) const { return (m_dir / (name + ".key")).string(); }

    testsupport::TempFolder m_folder{"ravik-tls"};
    // Refers into m_folder, which therefore has to be declared first.
    const std::filesystem::path& m_dir = m_folder.Path();
};

// Uses a new client for each call, so no connection or trust setting carries over. The request is
// shared and stays readable after the client is destroyed on return.
std::shared_ptr<net::WebRequest> Fetch(const std::string& url, const std::string& caFile) {
    net::WebClient::Options options;
    options.caFile = caFile;
    net::WebClient client(options);
    auto request = client.Get(url);
    EXPECT_TRUE(client.Wait(*request, 5s));
    return request;
}

}  // namespace

TEST_F(TlsTest, RefusesAnUntrustedCertificate) {
    TlsServer server(Cert("local"), Key("local"));
    ASSERT_TRUE(server.Valid());
    auto request = Fetch(server.Url("127.0.0.1"), "");  // the system's CAs do not know it
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // message is free to vary.
    EXPECT_EQ(request->error().rfind("SSL peer certificate or SSH remote key was not OK: ", 0), 0u) << request->error();
    EXPECT_EQ(request->text(), "");
}

TEST_F(TlsTest, AcceptsATrustedCertificateForTheRightHostOnly) {
    TlsServer local(Cert("local"), Key("local"));
    ASSERT_TRUE(local.Valid());
    // A self-signed certificate is its own issuer, so the same file serves as the CA file.
    auto ok = Fetch(local.Url("127.0.0.1"), Cert("local"));
    EXPECT_EQ(ok->error(), "");
    EXPECT_EQ(ok->text(), "secure hello");

    // Trusted, but issued for another name: the host check refuses it.
    TlsServer other(Cert("other"), Key("other"));
    ASSERT_TRUE(other.Valid());
    auto mismatch = Fetch(other.Url("127.0.0.1"), Cert("other"));
    EXPECT_EQ(mismatch->error().rfind("SSL peer certificate or SSH remote key was not OK: ", 0), 0u) << mismatch->error();
    // An untrusted certificate gives the same prefix, so the host in the message shows that the
    // name check was the one that failed.
    EXPECT_NE(mismatch->error().find("127.0.0.1"), std::string::npos) << mismatch->error();
    EXPECT_EQ(mismatch->text(), "");
}
