# SPDX-License-Identifier: MIT
"""A PC as the docview DOS program meets it, on the unicorn engine.

The program runs in real mode in one 64 KB segment, loaded at 0x0100
behind a program prefix, as DOS loads a .COM. Its INT 10h, 16h, 20h and 21h
calls are served here: the video service on an 80x25 grid of character and
attribute bytes with a cursor, the keyboard from a script, the files of
INT 21h in a directory of the caller's. Anything else the program asks for
is a fault. Memory the program did not load is filled with a non-zero
pattern first, so reliance on zeroed memory shows, and the pattern that is
left tells how deep the stack went.
"""

import os
import re
import struct

from unicorn import (UC_ARCH_X86, UC_HOOK_INSN_INVALID, UC_HOOK_INTR,
                     UC_HOOK_MEM_WRITE, UC_MODE_16, Uc, UcError)
from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CS,
                               UC_X86_REG_CX, UC_X86_REG_DS, UC_X86_REG_DX,
                               UC_X86_REG_EFLAGS, UC_X86_REG_ES, UC_X86_REG_IP,
                               UC_X86_REG_SP, UC_X86_REG_SS)

ROWS, COLUMNS = 25, 80
SEGMENT = 0x1000  # the program prefix's paragraph
BASE = SEGMENT * 16
LOAD_ADDRESS = 0x0100
STACK_TOP = 0xFFFE

# The image's fixed addresses (document/document_image.h) and the
# descriptor after the stub's first jump (document/com_layout.h).
TITLE_ROW = 0x0C99
VIEW_STATE = 0x0CE9
TEXT_LENGTH = 0x0CEF
ENTRY_COUNT = 0x0CF1
LINE_TABLE_ADDRESS = 0x0CF3
TEXT = 0x0CF5
DESCRIPTOR = 0x0102
MAGIC = b"DVCOM1"


def pattern(address):
    """The non-zero byte that free memory starts with at an address."""
    return (address * 37 + 0x5B) % 255 + 1


def dos_name(name):
    """A DOS 8.3 name in capitals, or None: 1-8 letters, digits, "_" or
    "-", then optionally a dot and 1-3 more. Print's targets keep to this
    here, as in the native scenario driver."""
    m = re.fullmatch(r"([A-Za-z0-9_-]{1,8})(\.[A-Za-z0-9_-]{1,3})?", name)
    return name.upper() if m else None


class Layout:
    """Where a docview .COM keeps its parts, from its own bytes."""

    def __init__(self, program):
        def word(address):
            offset = address - LOAD_ADDRESS
            return struct.unpack_from("<H", program, offset)[0]

        if program[DESCRIPTOR - LOAD_ADDRESS:][:6] != MAGIC:
            raise ValueError("not a docview DOS program")
        self.code_address = word(DESCRIPTOR + 6)
        self.code_size = word(DESCRIPTOR + 8)
        self.memory_end = word(DESCRIPTOR + 10)
        self.text_length = word(TEXT_LENGTH)
        self.entry_count = word(ENTRY_COUNT)
        self.line_table = word(LINE_TABLE_ADDRESS)
        self.table_end = self.line_table + 2 * self.entry_count
        self.text = program[TEXT - LOAD_ADDRESS:][:self.text_length]
        self.code = program[self.table_end - LOAD_ADDRESS:]


class Frame:
    """The screen, cursor and ViewState words when the program asked for a
    key, or when it ended."""

    def __init__(self, chars, attrs, cursor, view):
        self.chars = bytes(chars)
        self.attrs = bytes(attrs)
        self.cursor = tuple(cursor)
        self.view = tuple(view)

    def row(self, r):
        return self.chars[r * COLUMNS:(r + 1) * COLUMNS]

    def row_attrs(self, r):
        return self.attrs[r * COLUMNS:(r + 1) * COLUMNS]


class Fault(Exception):
    pass


class Screen:
    """The text screen as the BIOS keeps it: page 0 of 80x25 cells."""

    def __init__(self):
        self.chars = bytearray(b" " * (ROWS * COLUMNS))
        self.attrs = bytearray(b"\x07" * (ROWS * COLUMNS))
        self.cursor = [0, 0]

    def set_cursor(self, row, column):
        if row >= ROWS or column >= COLUMNS:
            raise Fault(f"cursor set off the screen: ({row}, {column})")
        self.cursor = [row, column]

    def write(self, ch, attr, count):
        at = self.cursor[0] * COLUMNS + self.cursor[1]
        for i in range(at, min(at + count, ROWS * COLUMNS)):
            self.chars[i] = ch
            self.attrs[i] = attr

    def scroll(self, lines, top, left, bottom, right, fill, up):
        if not (top <= bottom < ROWS and left <= right < COLUMNS):
            raise Fault(f"scroll window ({top},{left})-({bottom},{right})")
        height = bottom - top + 1
        shift = height if lines == 0 or lines >= height else lines
        rows = range(top, bottom + 1) if up else range(bottom, top - 1, -1)
        step = shift if up else -shift
        for r in rows:
            source = r + step
            for c in range(left, right + 1):
                i = r * COLUMNS + c
                if top <= source <= bottom:
                    j = source * COLUMNS + c
                    self.chars[i], self.attrs[i] = self.chars[j], self.attrs[j]
                else:
                    self.chars[i], self.attrs[i] = 0x20, fill

    def line_feed(self):
        row, column = self.cursor
        if row + 1 < ROWS:
            self.cursor[0] += 1
            return
        # The new bottom row takes the attribute under the cursor.
        fill = self.attrs[row * COLUMNS + column]
        self.scroll(1, 0, 0, ROWS - 1, COLUMNS - 1, fill, True)

    def teletype(self, ch):
        if ch == 0x07:
            return
        if ch == 0x08:
            self.cursor[1] = max(0, self.cursor[1] - 1)
        elif ch == 0x0D:
            self.cursor[1] = 0
        elif ch == 0x0A:
            self.line_feed()
        else:
            self.chars[self.cursor[0] * COLUMNS + self.cursor[1]] = ch
            self.cursor[1] += 1
            if self.cursor[1] == COLUMNS:
                self.cursor[1] = 0
                self.line_feed()


class Pc:
    """Runs one program until it ends, faults, or asks for a key beyond
    the script: `run()` returns how it ended."""

    def __init__(self, program, keys, directory, memory_paragraphs=0x1000):
        self.program = bytes(program)
        self.keys = list(keys)  # (scan code, character) pairs
        self.directory = directory
        self.screen = Screen()
        self.frames = []
        self.ended = None  # "quit" (INT 20h) or "keys_used_up"
        self.fault = None
        self.handles = {}
        self.next_handle = 5
        self.layout = Layout(self.program)

        uc = self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        uc.mem_map(0, BASE + 0x10000)
        uc.mem_write(BASE, bytes(pattern(a) for a in range(0x10000)))
        prefix = bytearray(256)
        prefix[0:2] = b"\xcd\x20"  # INT 20h, where a RET to 0 would go
        struct.pack_into("<H", prefix, 2, SEGMENT + memory_paragraphs)
        prefix[0x80:0x82] = b"\x00\x0d"  # an empty command line
        uc.mem_write(BASE, bytes(prefix))
        uc.mem_write(BASE + LOAD_ADDRESS, self.program)
        uc.mem_write(BASE + STACK_TOP, b"\x00\x00")  # DOS pushes a zero
        for register in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES,
                         UC_X86_REG_SS):
            uc.reg_write(register, SEGMENT)
        uc.reg_write(UC_X86_REG_SP, STACK_TOP)
        uc.hook_add(UC_HOOK_INTR, self._interrupt)
        uc.hook_add(UC_HOOK_INSN_INVALID, self._invalid)
        # Nothing below the end of the line table is the program's to
        # change but the six ViewState bytes.
        uc.hook_add(UC_HOOK_MEM_WRITE, self._write_below_table,
                    begin=BASE + LOAD_ADDRESS,
                    end=BASE + self.layout.table_end - 1)

    # -- running

    def run(self, timeout_seconds=120):
        try:
            self.uc.emu_start(BASE + LOAD_ADDRESS, 0xFFFFF,
                              timeout=timeout_seconds * 1_000_000)
        except UcError as e:
            self.fault = self.fault or f"{e} at {self._where()}"
        if self.fault:
            return "fault"
        if self.ended is None:
            self.fault = (f"stopped at {self._where()} without ending "
                          "(timeout?)")
            return "fault"
        return self.ended

    def memory(self, address, size):
        return bytes(self.uc.mem_read(BASE + address, size))

    def view_state(self):
        return struct.unpack("<hhh", self.memory(VIEW_STATE, 6))

    def stack_depth(self):
        """Bytes below the stack top that no longer hold the fill
        pattern: the deepest the program's own stack went (a real BIOS or
        DOS call adds its own use on top)."""
        memory = self.memory(0, 0x10000)
        low = STACK_TOP
        for a in range(self.layout.memory_end, STACK_TOP):
            if memory[a] != pattern(a):
                low = a
                break
        return STACK_TOP - low

    def files(self):
        found = {}
        for name in sorted(os.listdir(self.directory)):
            with open(os.path.join(self.directory, name), "rb") as f:
                found[name] = f.read()
        return found

    # -- hooks

    def _where(self):
        cs = self.uc.reg_read(UC_X86_REG_CS)
        ip = self.uc.reg_read(UC_X86_REG_IP)
        return f"{cs:04X}:{ip:04X}"

    def _stop(self, fault=None):
        if fault and not self.fault:
            self.fault = fault
        self.uc.emu_stop()

    def _invalid(self, uc, _):
        self._stop(f"invalid instruction at {self._where()}")
        return False

    def _write_below_table(self, uc, access, address, size, value, _):
        offset = address - BASE
        if not (VIEW_STATE <= offset and offset + size <= VIEW_STATE + 6):
            self._stop(f"wrote {size} bytes at {offset:#06x}, which is code, "
                       f"read-only data or the document, at {self._where()}")

    def _record(self):
        self.frames.append(Frame(self.screen.chars, self.screen.attrs,
                                 self.screen.cursor, self.view_state()))

    def _interrupt(self, uc, number, _):
        try:
            handler = {0x10: self._video, 0x16: self._keyboard,
                       0x20: self._end, 0x21: self._dos}.get(number)
            if handler is None:
                raise Fault(f"interrupt {number:02X}h")
            handler(uc)
        except Fault as e:
            self._stop(f"{e} at {self._where()}")

    def _registers(self):
        uc = self.uc
        return (uc.reg_read(UC_X86_REG_AX), uc.reg_read(UC_X86_REG_BX),
                uc.reg_read(UC_X86_REG_CX), uc.reg_read(UC_X86_REG_DX))

    def _video(self, uc):
        ax, bx, cx, dx = self._registers()
        function, al, bh, bl = ax >> 8, ax & 0xFF, bx >> 8, bx & 0xFF
        if function in (0x02, 0x03, 0x09, 0x0E) and bh != 0:
            raise Fault(f"INT 10h {function:02X}h on page {bh}")
        s = self.screen
        if function == 0x02:
            s.set_cursor(dx >> 8, dx & 0xFF)
        elif function == 0x03:
            uc.reg_write(UC_X86_REG_DX, s.cursor[0] << 8 | s.cursor[1])
            uc.reg_write(UC_X86_REG_CX, 0x0607)
        elif function in (0x06, 0x07):
            s.scroll(al, cx >> 8, cx & 0xFF, dx >> 8, dx & 0xFF, bh,
                     function == 0x06)
        elif function == 0x09:
            s.write(al, bl, cx)
        elif function == 0x0E:
            s.teletype(al)
        else:
            raise Fault(f"INT 10h function {function:02X}h")

    def _keyboard(self, uc):
        ax = uc.reg_read(UC_X86_REG_AX)
        if ax >> 8 != 0x00:
            raise Fault(f"INT 16h function {ax >> 8:02X}h")
        self._record()
        if not self.keys:
            self.ended = "keys_used_up"
            self._stop()
            return
        scan, ch = self.keys.pop(0)
        uc.reg_write(UC_X86_REG_AX, scan << 8 | ch)

    def _end(self, uc):
        if uc.reg_read(UC_X86_REG_CS) != SEGMENT:
            raise Fault("INT 20h with CS not the program prefix")
        self._record()
        self.ended = "quit"
        self._stop()

    def _carry(self, failed, ax):
        flags = self.uc.reg_read(UC_X86_REG_EFLAGS)
        flags = flags | 1 if failed else flags & ~1
        self.uc.reg_write(UC_X86_REG_EFLAGS, flags)
        self.uc.reg_write(UC_X86_REG_AX, ax)

    def _string(self, end_byte, limit):
        ds = self.uc.reg_read(UC_X86_REG_DS)
        dx = self.uc.reg_read(UC_X86_REG_DX)
        data = bytes(self.uc.mem_read(ds * 16 + dx, limit))
        end = data.find(end_byte)
        if end < 0:
            raise Fault(f"no {end_byte!r} within {limit} bytes at DS:DX")
        return data[:end]

    def _dos(self, uc):
        ax, bx, cx, dx = self._registers()
        function = ax >> 8
        if function == 0x09:
            for ch in self._string(b"$", 4096):
                self.screen.teletype(ch)
        elif function in (0x3C, 0x3D):
            if function == 0x3D and ax & 0xFF != 0x02:
                raise Fault(f"INT 21h 3Dh in mode {ax & 0xFF}")
            name = dos_name(self._string(b"\0", 128).decode("latin-1"))
            path = name and os.path.join(self.directory, name)
            if path is None or (function == 0x3D and not os.path.exists(path)):
                self._carry(True, 0x0003 if path is None else 0x0002)
                return
            with open(path, "wb" if function == 0x3C else "r+b"):
                pass
            handle = self.next_handle
            self.next_handle += 1
            self.handles[handle] = [path, 0]
            self._carry(False, handle)
        elif function == 0x40:
            if bx not in self.handles:
                self._carry(True, 0x0006)
                return
            ds = uc.reg_read(UC_X86_REG_DS)
            data = bytes(uc.mem_read(ds * 16 + dx, cx))
            path, position = self.handles[bx]
            with open(path, "r+b") as f:
                f.seek(position)
                f.write(data)
            self.handles[bx][1] += cx
            self._carry(False, cx)
        elif function == 0x3E:
            closed = self.handles.pop(bx, None) is not None
            self._carry(not closed, 0x0000 if closed else 0x0006)
        else:
            raise Fault(f"INT 21h function {function:02X}h")
