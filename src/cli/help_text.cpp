// The texts of twinseam-join's usage and --help.
#include "cli/help_text.h"

// Supplies the two fixed texts of twinseam-join: a four-line summary of its command forms, and the
// long description of options, matching rules, exit statuses and JSON output. Both functions
// return a pointer to constant characters that exist for the whole run, so nothing is allocated, a
// caller may keep the pointer, and it must neither free it nor write through it. They share no
// changing state, so order and thread do not matter. The long text does not contain the usage
// lines; a caller that wants the full help prints the summary first and the long text after it.
const char* UsageText() {
    // The compiler joins these adjacent literals into one string and puts nothing between them, so
    // each needs its own \n; without one, two command forms would run together on a line. The
    // seven leading spaces match the width of "usage: " and line the forms up. The brackets carry
    // meaning: a join takes two pictures or more, while search and compose take exactly two.
    // Search has no -o because it prints offsets. A new command word or a changed argument has to
    // be entered here and again in kHelpText, as neither text is derived from the other.
    return "usage: twinseam-join [options] PIC1 PIC2 [PIC3 ...] -o OUT.png\n"
           "       twinseam-join search [options] PIC1 PIC2\n"
           "       twinseam-join compose [options] PIC1 PIC2 --offset X,Y -o OUT.png\n"
           "       twinseam-join --help | --version\n";
}

// The text of --help, as printed after the usage lines.
constexpr const char kHelpText[] =
    R"help(twinseam-join: joins overlapping pictures (PNG or BMP) at the offsets where all
shared pixels agree.

  twinseam-join PIC1 PIC2 [PIC3 ...] -o OUT.png [options]
      Places every picture, whatever the order given: one at a time, the picture
      with the strongest certain join onto those placed so far joins them, and
      the composite is written.
  twinseam-join search PIC1 PIC2 [options]
      Prints each offset found as 'X Y', PIC2's top-left pixel in PIC1's
      coordinates, in the order found. With --ranked, prints the strongest
      offsets first as 'X Y EVIDENCE'.
  twinseam-join compose PIC1 PIC2 --offset X,Y -o OUT.png [options]
      Joins PIC2 to PIC1 at the given offset and writes the result.

Options may come before or after the command word and the pictures; '--' ends
them. Pictures are PNG files of any colour type and depth, or BMP files. A pixel
with alpha 0 is not covered: it belongs to no picture and agrees with anything.
Any other alpha is covered and kept: pixels agree when colour and alpha are the
same, and once a picture has an alpha below 255 the output is RGBA, each pixel
with the alpha of the picture it comes from (a BMP output keeps the colour
only). '-' as a picture reads it from standard input (once).

Evidence: flat areas agree with everything, so a join is judged by its evidence.
Among the compared pixels, count those that differ from their right neighbour
and those that differ from their lower neighbour, that neighbour being compared
too; the evidence is the smaller count, so that a rule or border slid along its
own length proves nothing. Pixels of the exclusion colour and uncovered pixels
are not compared. A join is made only when the strongest offset has an evidence
of at least 32 and every other offset less than an eighth of it. Otherwise the
picture is refused, for one of three reasons: it "fits nowhere" (no offset
with detail agrees), it is "ambiguous" (two or more offsets are comparable in
evidence; the message lists the strongest), or its "overlap holds no detail"
(it overlaps the others in flat lines only). A refusal names the picture and
says how many pictures were placed.

Captures of a window: when all pictures are of one size, the bands at the edges
that stay put while the content scrolls (title bar, menus, toolbars, status
bar, a sticky header, a scrollbar) are found and left out of the comparison and
of the output, which is the scrolled content alone. Flat lines that are the
same in every capture, such as a white margin, are not frame: they are drawn
where no content lies. Where no join agrees exactly, a join may disagree in a
few small, compact patches (a caret, a scrollbar thumb, a hover highlight, a
link bubble) if everything else agrees and proves the offset as above; the
patches never form a band across the overlap, and the pixel there comes from
the picture on top (--top).

Output:
  -o, --output OUT       write the composite to OUT; '-' is standard output
  --format png|bmp       the output's format; without it, the name's ending
                         (.png or .bmp, in any case) decides, and '-' is PNG

Pictures:
  --files-from FILE      also join the pictures named in FILE, one a line
                         ('-': standard input)
  -0, --null             the names in FILE each end in a NUL byte instead

Match options:
  --exclude-color COLOR  leave pixels of this colour out of the comparison
  --range1 L,T,R,B       compare only this part of PIC1 (corners included)
  --range2 L,T,R,B       compare only this part of PIC2; a range not given is
                         the whole picture (joins of two pictures only)
  --min-pixels N         require an overlap of more than N pixels
  --exclude-full         drop offsets at which one picture lies wholly inside
                         the other
  --max-hits N           search: list at most N offsets (default 100)
  --ranked               search: list the strongest offsets, with their
                         evidence
  -j, --threads N        use N threads, 1 to 64 (default: one per processor)

Join options:
  --in-order             join each picture onto the composite of those given
                         before it, in the order given
  --keep-going           when some pictures cannot be placed, write the largest
                         group that could, list the rest, and exit 3
  --report               print where each picture went, in the order placed:
                         'NAME: X,Y evidence E runner-up R' (X,Y: its top-left
                         pixel in the output, negative where a frame is left
                         out; the first placed has no evidence), ending in
                         ' disagree N' where N pixels of its join disagree; and
                         the frame found: 'frame: top T, right R, bottom B,
                         left L px'
  --json[=FILE]          print the same as JSON, or write it to FILE; search:
                         the hits with their evidence (see below)
  --no-frame             do not look for a frame: compare every pixel
  --keep-frame           keep the frame once in the output: the top bands from
                         the first capture down the page, the bottom bands from
                         the last, the side bands beside the content they framed

Render options:
  --margin M             background border around the composite, 0 to 9999
  --background COLOR     colour of the margin and of uncovered parts (default
                         255,255,255)
  --top first|last       joins: which placed picture lies on top where they
                         overlap (default first)
  --top 1|2              compose: which picture lies on top (default 1)
  --transparent          leave out pixels of the exclusion colour (black unless
                         --exclude-color is given) so that what lies beneath
                         shows
  --alpha                write uncovered pixels fully transparent (PNG only), so
                         that the output joins again later; without it they
                         are the background, opaque

  -q, --quiet            no notes and no progress, only errors
  -h, --help             show this text
  --version              show the version

A COLOR is R,G,B with each from 0 to 255, or #RRGGBB in hexadecimal.
On a terminal, a progress line on standard error follows every step of a long
run and disappears at the end.

Exit status: 0 when the offsets are found or the composite written; 1 when a
search finds no offset, or a picture fits nowhere or only ambiguously (the
message names it and nothing is written); 2 on an error (bad arguments, an
unreadable picture, an output that is one of the pictures, a failed write,
standard output closed or full); 3 when --keep-going wrote only some pictures.

--report prints to standard output, or to standard error with '-o -'. --json
prints to standard output, where nothing else is printed; with '-o -' it needs
a FILE. A join's JSON is one object:
  {"status": "joined" | "partial" | "refused",
   "output": {"file": NAME, "width": W, "height": H} (when written),
   "frame": {"top": T, "right": R, "bottom": B, "left": L},
   "placed": [{"file": NAME, "index": I, "x": X, "y": Y, "width": W,
               "height": H, "evidence": E | null, "runner_up": R | null,
               "disagree": N | null}, ...],
   "refused": [{"file": NAME, "index": I, "reason": "fits nowhere" |
                "ambiguous" | "overlap holds no detail" | "left out",
                "candidates": [{"x": X, "y": Y, "evidence": E}, ...],
                "disagree": N | null (not for "left out")}, ...]}
  in the order placed; I counts the pictures as given, from 0. When refused, X,Y
  are relative to the first placed picture's top-left pixel. With --keep-going,
  "left out" is a picture that joined a smaller group.
A search's JSON: {"hits": [{"x": X, "y": Y, "evidence": E}, ...],
  "complete": true | false}, in the order the text lists them; complete is
  false when --max-hits cut the list.
Names are JSON strings in UTF-8. A byte of a name that is not part of valid
UTF-8 is written as \udcXX, XX being the byte in hexadecimal (0x80 to 0xff),
so the JSON always parses and the name's bytes can be recovered.
)help";

const char* HelpText() {
    // The array turns into a pointer to its first character and its length is lost, so readers
    // depend on the terminating zero. The figures in the text are plain characters tied to no
    // constant: a changed limit or default, such as 1 to 64 threads or 100 hits, must be edited
    // there by hand. The same goes for the evidence rule, by which a strongest offset of 80 passes
    // only if every other stays below 10, and one of 31 never does.
    return kHelpText;
}
