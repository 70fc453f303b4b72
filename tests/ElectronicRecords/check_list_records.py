"""Runs `orvane-bench list-records` on a small library and checks the document."""
import json
import os
import subprocess
import sys
import tempfile


def touch(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    driver = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        lib = os.path.join(root, "electronic-records")
        touch(os.path.join(lib, "config.json"),
              json.dumps({"types": ["身份证", "默认"]}, ensure_ascii=False).encode())
        for name in ["10.jpg", "2.JPG", "1.png", "c.gif", "notes"]:
            touch(os.path.join(lib, "张三2", "默认", name))
        os.makedirs(os.path.join(lib, "张三2", "默认", "e.jpg"))  # a folder named like an image
        touch(os.path.join(lib, "张三2", "默认", "deep", "x.jpg"))
        touch(os.path.join(lib, "张三2", "其他", "y.jpg"))
        os.makedirs(os.path.join(lib, "张三10"))
        touch(os.path.join(lib, "张三10", "身份证"))  # a file, not a type folder

        out = subprocess.run([driver, "list-records", root], check=True,
                             capture_output=True).stdout
        text = out.decode("utf-8")
        doc = json.loads(text)
        expected = [
            {"name": "张三2", "children": {"身份证": [], "默认": ["1.png", "2.JPG", "10.jpg", "e.jpg"]}},
            {"name": "张三10", "children": {"身份证": [], "默认": []}},
        ]
        problems = []
        if doc != expected:
            problems.append("document %r, expected %r" % (doc, expected))
        if text != json.dumps(expected, ensure_ascii=False, separators=(",", ":")):
            problems.append("not compact or keys out of order: %r" % text)
        # The library is only read.
        if os.path.exists(os.path.join(root, "resource.map.json")):
            problems.append("resource.map.json was written")

        missing = subprocess.run([driver, "list-records", os.path.join(root, "nothing")],
                                 capture_output=True)
        if missing.returncode == 0:
            problems.append("a missing library did not fail")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
