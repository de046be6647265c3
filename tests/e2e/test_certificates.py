"""A page whose certificate fails validation: refused, unless the setting says to accept such
certificates."""

import ssl
import subprocess
import time

import pytest

from harness import Recorder, closed_in_order, wait_until


class TlsRecorder(Recorder):
    """The recording server over TLS; it also counts handshakes the client broke off."""

    def __init__(self, certificate, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        self.refused_handshakes = 0
        super().__init__()

    @property
    def origin(self):
        return "https://127.0.0.1:%d" % self.server_address[1]

    def get_request(self):
        sock, address = super().get_request()
        # The handshake runs in the request's own thread (finish_request), not in the accept loop.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        try:
            request.settimeout(10)
            request.do_handshake()
            request.settimeout(None)
        except OSError:  # ssl.SSLError included: the client broke the handshake off
            with self.lock:
                self.refused_handshakes += 1
                self.lock.notify_all()
            return
        super().finish_request(request, client_address)


@pytest.fixture
def tls_server(tmp_path):
    key, certificate = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=127.0.0.1", "-days", "1", "-keyout", str(key), "-out", str(certificate)],
                   check=True, capture_output=True, timeout=60)
    s = TlsRecorder(certificate, key)
    yield s
    s.shutdown()
    s.server_close()


@pytest.mark.parametrize("setting, accepted", [
    (None, False),
    ("0", False),
    ("1", True),
    ("true", True),
])
def test_a_self_signed_https_page_loads_only_when_certificate_errors_are_ignored(
        lunvar, tls_server, setting, accepted):
    env = {} if setting is None else {"LUNVAR_IGNORE_CERTIFICATE_ERRORS": setting}
    app = lunvar(tls_server.url("/startup_tls.html"), env=env)
    assert app.wait_window(), app.output()
    if accepted:
        assert tls_server.wait_report("loaded", "https:", 30), app.output()
        # The page and what it loads both came over the untrusted connection.
        assert tls_server.requested("/startup_tls.html") and tls_server.requested("/lv.js")
    else:
        assert wait_until(lambda: tls_server.refused_handshakes, 30), app.output()
        # An accepted certificate leads to a new connection at once; give it ample time.
        time.sleep(5)
        assert tls_server.requests == [], tls_server.requests
    assert closed_in_order(app) == 0, app.output()
