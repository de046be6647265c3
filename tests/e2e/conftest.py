"""Fixtures for the end-to-end tests: they run the real program with the real engine."""

import socket

import pytest

from harness import Display, Lunvar, Recorder


def pytest_sessionstart(session):
    # The engine, WebRTC and mDNS must never reach beyond this machine.
    names = sorted(name for _, name in socket.if_nameindex())
    if names != ["lo"]:
        pytest.exit("e2e tests must run in a network namespace with only loopback "
                    "(scripts/test.sh does this); found interfaces: %s" % names, returncode=2)


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    d = Display(tmp_path_factory.mktemp("display"))
    yield d
    d.stop()


@pytest.fixture
def server():
    s = Recorder()
    yield s
    s.shutdown()
    s.server_close()


@pytest.fixture
def lunvar(display, tmp_path):
    """Starts the program: lunvar(args..., env=..., folder=..., user=...)."""
    started = []

    def start(*args, env=None, folder=None, user=None):
        app = Lunvar(display, folder or tmp_path / "Lunvar 应用", args, env=env, user=user)
        started.append(app)
        return app

    yield start
    for app in started:
        app.kill()
