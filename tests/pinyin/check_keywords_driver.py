"""`orvane-bench keywords` (no Qt) must write what `orvane-bench-engines keywords`
(the program's BuildKeyword, read and written through Qt) writes, byte for byte,
for any file: plain UTF-8 ones it converts itself, anything else it hands on.
Commands it hands on get their arguments as they were: spaces, quotes, trailing
backslashes and empty arguments included, from a folder whose name has spaces.
ORVANE_DRIVER_RUNNER runs the drivers through another program (wine for the
Windows build)."""
import os
import random
import shutil
import subprocess
import sys
import tempfile

SURNAMES = "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕苏卢蒋蔡贾丁魏薛叶阎余潘杜戴夏钟汪田任姜范方石姚谭廖邹熊金陆郝孔白崔康毛邱秦江史顾侯邵孟龙万段漕钱汤尹黎易常武乔贺赖龚文单解仇欧阳"
GIVEN = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华玉萍红娥玲芬燕彬鑫波斌宇浩凯健俊帆帅旭宁龙林欢阳建国海春梅晓东子涵梓轩一诺欣怡雨桐然思远重庆银行长乐〇㐀"
OTHER = ["·", "·", "a", "Z", "3", " ", "\t", "|", "-", "é", "𠀀", "😀", "\u3000", "\x00"]


def names(count, seed):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        name = rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.randint(0, 6)))
        for _ in range(rng.choice([0, 0, 0, 1, 2])):
            at = rng.randint(0, len(name))
            name = name[:at] + rng.choice(OTHER) + name[at:]
        if rng.random() < 0.01:
            name = "买买提·" + name
        if rng.random() < 0.01:
            name = ""
        if rng.random() < 0.02:
            name = rng.choice(GIVEN) * rng.randint(30, 60)  # past the stack buffers
        out.append(name)
    return out


RUNNER = os.environ.get("ORVANE_DRIVER_RUNNER", "").split()


def run(driver, path, extra=()):
    args = RUNNER + [driver, "keywords"] + ([] if path is None else [path]) + list(extra)
    p = subprocess.run(args, capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def main():
    light, engines = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        plain = {
            "names, LF": "\n".join(names(20000, 1)).encode() + b"\n",
            "names, CRLF, no final newline": "\r\n".join(names(3000, 2)).encode(),
            "empty file": b"",
            "only a newline": b"\n",
            "two newlines": b"\n\n",
            "a lone CR": b"\r",
            "one name": "张三".encode(),
        }
        handed_on = {
            "byte order mark": b"\xef\xbb\xbf" + "张三\n".encode(),
            "lone continuation byte": "张".encode() + b"\x80\n" + "李四\n".encode(),
            "cut sequence at the end": "王五\n".encode() + "张".encode()[:2],
            "overlong slash": b"a\xc0\xafb\n",
            "encoded surrogate": b"x\xed\xa0\x80y\n",
            "beyond U+10FFFF": b"\xf4\x90\x80\x80\n",
            "latin-1 file": "Zoë 张三\n".encode("latin-1", "replace"),
        }
        for label, data in list(plain.items()) + list(handed_on.items()):
            path = os.path.join(root, "in.txt")
            with open(path, "wb") as f:
                f.write(data)
            a, b = run(light, path), run(engines, path)
            if a != b:
                failures.append(f"{label}: exit {a[0]} vs {b[0]}, {len(a[1])} vs {len(b[1])} bytes out, "
                                f"stderr {a[2][:200]!r} vs {b[2][:200]!r}")
        for label, args in [("no file", None), ("missing file", os.path.join(root, "missing.txt"))]:
            a, b = run(light, args), run(engines, args)
            if a != b or a[0] == 0:
                failures.append(f"{label}: {a!r} vs {b!r}")
        sample = os.path.join(root, "sample.txt")
        with open(sample, "wb") as f:
            f.write("张三\r\n买买提·艾力\n\n重庆银行\n".encode())
        expected = "张三|zhangsan|zs\n买买提·艾力|maimaitiaili|mmtal\n||\n重庆银行|chongqingyinhang|cqyh\n".encode()
        if run(light, sample) != (0, expected, b""):
            failures.append(f"sample: {run(light, sample)!r}")

        # Both drivers in a folder with spaces in its name (as under Program
        # Files), a file with a Chinese name: converted, or handed on whole.
        spaced = os.path.join(root, "Program Files", "Orvane 1", "bin")
        os.makedirs(spaced)
        for exe in (light, engines):
            shutil.copy(exe, spaced)
        light_spaced = os.path.join(spaced, os.path.basename(light))
        engines_spaced = os.path.join(spaced, os.path.basename(engines))
        folder = os.path.join(root, "名单 文件")
        os.makedirs(folder)
        named = os.path.join(folder, "名单.txt")
        for label, data in [("plain, Chinese name", "张三\n李四\n".encode()),
                            ("byte order mark, Chinese name", b"\xef\xbb\xbf" + "张三\n".encode())]:
            with open(named, "wb") as f:
                f.write(data)
            a, b = run(light_spaced, named), run(engines_spaced, named)
            if a != b or a[0] != 0 or not a[1]:
                failures.append(f"{label}: {a!r} vs {b!r}")
        for label, path, extra in [("empty argument", "", ()),
                                   ("quotes and a trailing backslash", 'a "quoted" name\\', ()),
                                   ("backslashes before a quote", 'x\\\\"y', ()),
                                   ("an empty argument after the file", named, ("",)),
                                   ("a space alone", " ", ())]:
            a, b = run(light_spaced, path, extra), run(engines_spaced, path, extra)
            if a != b or a[0] == 0:
                failures.append(f"{label}: {a!r} vs {b!r}")

        # Alone in a folder, the light driver converts plain files itself and
        # can only fail on what it hands on: so it hands on exactly those.
        alone = os.path.join(root, "alone")
        os.makedirs(alone)
        shutil.copy(light, alone)
        lonely = os.path.join(alone, os.path.basename(light))
        for label, data in plain.items():
            with open(sample, "wb") as f:
                f.write(data)
            if run(lonely, sample)[0] != 0:
                failures.append(f"{label}: handed on, though plain UTF-8")
        for label, data in handed_on.items():
            with open(sample, "wb") as f:
                f.write(data)
            code, _, err = run(lonely, sample)
            if code != 2 or b"orvane-bench-engines" not in err:
                failures.append(f"{label}: not handed on ({code}, {err[:200]!r})")
    for f in failures:
        print("FAIL", f)
    print(f"{len(plain) + len(handed_on)} files compared, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
