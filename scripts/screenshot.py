#!/usr/bin/env python3
"""Takes the README's screenshot: the demo page in lunvar's window, fake camera, call running.

Usage: scripts/screenshot.py OUT.png   (LUNVAR_BINARY names the program; scripts/test.sh runs
this inside a network namespace that has only loopback, as it does the end-to-end tests)
"""

import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))

from harness import Display, Lunvar, Recorder, wait_until  # noqa: E402

DEMO = HERE.parent / "res" / "demo"

# Starts the call as a person would, then reports once the remote video has played a while,
# so the picture shows both videos moving.
DRIVER = """
<script>
  addEventListener('load', () => {
    document.getElementById('call').click();
    const remote = document.getElementById('remote');
    const poll = setInterval(() => {
      if (remote.videoWidth > 0 && remote.currentTime > 1) {
        clearInterval(poll);
        navigator.sendBeacon('/report?kind=playing', 'yes');
      }
    }, 100);
  });
</script>
"""


def main(out):
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        display = Display(tmp)
        server = Recorder()
        app = None
        try:
            page = (DEMO / "index.html").read_text(encoding="utf-8")
            server.add_page("/room/demo-12345", page.replace("</body>", DRIVER + "</body>"))
            for name, kind in (("demo.css", "text/css"), ("demo.js", "text/javascript")):
                server.add_page("/room/" + name, (DEMO / name).read_bytes(), kind)
            app = Lunvar(display, tmp / "app", [server.url("/room/demo-12345?u=1")])
            window = app.wait_window(timeout=60)
            if not window:
                sys.exit("screenshot: no window\n" + app.output())
            if not server.wait_report("playing", timeout=90):
                sys.exit("screenshot: the call did not start playing\n" + app.output())
            # The page's frame reaches the screen a moment after it is drawn: wait for a frame
            # that is not the blank page (imagemagick's import reads the window from X).
            def grab():
                subprocess.run(["import", "-display", display.name, "-window", hex(window),
                                str(out)], check=True, timeout=60)
                colours = subprocess.run(
                    ["identify", "-format", "%k", str(out)], capture_output=True, text=True,
                    timeout=60).stdout
                return colours.isdigit() and int(colours) > 1000
            if not wait_until(grab, 60, 1):
                sys.exit("screenshot: the window stayed blank")
        finally:
            if app:
                app.kill()
            server.shutdown()
            display.stop()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(pathlib.Path(sys.argv[1]).resolve())
