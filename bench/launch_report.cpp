// The launch benchmark's tables, from the lines of all its workers (on
// standard input, in any order): each program's figures, the file sizes,
// and each ratio with its 95% interval and its verdict against a goal.
// Start-up rounds are independent, resampled one by one within their order
// row; round trip cycles are resampled by block (a block's processes are
// shared by its cycles) within their placing.
#include "interval.h"
#include "launch_bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

// Paired samples of several programs: column j of sample i is program j's.
struct Samples
{
    // In column order, so a name's index here is also its first index into values; Column depends
    // on that.
    std::vector<std::string> programs;
    std::vector<std::vector<double>> values; // [program][sample]
    // Both run parallel to the samples. A start-up round is a cluster of its own in the stratum of
    // its order row; a click cycle or memory line has its block as cluster and the block's placing
    // as stratum.
    std::vector<int> cluster, stratum;
    double seconds = 0; // of the slowest worker: they run side by side
    int workers = 0, clusters = 0, failed = 0;

    // Turns one line's figures into one more entry in each program's column. The rows must all
    // have the same number of figures in the same program order, or index i would no longer mean
    // one round or cycle in every column.
    void Add(int clusterId, int stratumId, const std::vector<double> &row)
    {
        values.resize(row.size());
        for (size_t j = 0; j < row.size(); j++)
            values[j].push_back(row[j]);
        cluster.push_back(clusterId);
        stratum.push_back(stratumId);
    }
    // Program a's figures over program b's, both given as column indexes. The figures are times or
    // sizes, so a result below 1 means a took less.
    RatioInterval Ratio(size_t a, size_t b) const { return BootstrapRatio(values[a], values[b], cluster, stratum); }

    // Resamples of a stratum with one cluster cannot vary: an interval then
    // needs two in each.
    bool Enough() const
    {
        // Sets, because a block adds its number once per cycle: 500 cycles of one block are still
        // one cluster to draw from.
        std::map<int, std::set<int>> clusters;
        for (size_t i = 0; i < cluster.size(); i++)
            clusters[stratum[i]].insert(cluster[i]);
        for (const auto &members : clusters)
            if (members.second.size() < 2)
                return false;
        // With no samples the loop above finds nothing to object to, so the empty case is refused
        // here.
        return !clusters.empty();
    }
};

// Memory has neither a names line nor took and failed lines of its own: it borrows the names from
// clicks, and its blocks' time and failures are counted there.
struct Measured
{
    Samples startup, clicks, memory;
};

// Takes whatever numbers are left on the line, so the caller must already have read the kind and
// the identifiers before them.
std::vector<double> Numbers(std::istringstream &in)
{
    std::vector<double> numbers;
    double x;
    while (in >> x)
        numbers.push_back(x);
    return numbers;
}

// Pools the lines of all workers into one set of samples. The first word of a line picks what it
// feeds, and a line with an unknown first word is passed over. It reads standard input to its end,
// so it can be called once per run.
Measured Read()
{
    Measured measured;
    // A line has to fit in 4095 characters with its newline; fgets would hand over the rest of a
    // longer one as a line of its own.
    char buffer[4096];
    // Counts rounds over all workers, so that two sessions which ran the same order row still give
    // two clusters in that stratum.
    int rounds = 0;
    while (std::fgets(buffer, sizeof buffer, stdin))
    {
        std::istringstream in(buffer);
        std::string kind, part;
        in >> kind;
        if (kind == "programs" || kind == "took" || kind == "failed")
        {
            in >> part;
            Samples &samples = part == "startup" ? measured.startup : measured.clicks;
            if (kind == "programs")
            {
                std::string name;
                // Each worker prints its own names line. Without the clear, two workers with four
                // programs each would leave eight names for four columns.
                samples.programs.clear();
                while (in >> name)
                    samples.programs.push_back(name);
                if (part == "clicks")
                    measured.memory.programs = samples.programs;
            }
            else if (kind == "took")
            {
                double seconds = 0;
                int clusters = 0;
                in >> seconds >> clusters;
                // The workers' times overlap, so they are not added: sessions of 300 s and 320 s
                // count as 320 s.
                samples.seconds = std::max(samples.seconds, seconds);
                samples.workers++;
                samples.clusters += clusters;
            }
            else
            {
                int failed = 0;
                in >> failed;
                samples.failed += failed;
            }
        }
        else if (kind == "startup")
        {
            int row = 0;
            in >> row;
            measured.startup.Add(rounds++, row, Numbers(in));
        }
        else if (kind == "clicks" || kind == "memory")
        {
            // The block number is the cluster, so workers need separate ranges of block numbers:
            // two blocks with the same number would be resampled as one.
            int block = 0, placing = 0;
            in >> block >> placing;
            (kind == "clicks" ? measured.clicks : measured.memory).Add(block, placing, Numbers(in));
        }
    }
    return measured;
}

struct Summary
{
    double median, low, high;
};

// The values must not be empty: the median and both extremes are read from elements that have to
// exist.
Summary Summarise(const std::vector<double> &values)
{
    return {Median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

// Bytes of the file, and of its resource section as stored in it.
void Sizes(const std::wstring &exe, long *total, long *resources)
{
    // A file that cannot be opened yields no bytes, which leaves both sizes at 0 through the
    // length check below.
    std::ifstream in(exe.c_str(), std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *total = (long)image.size();
    *resources = 0;
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return;
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)image.data();
    // e_lfanew is the offset of the NT headers from the start of the file. The file header lies at
    // the same place in 32-bit and 64-bit images, and IMAGE_FIRST_SECTION goes by the optional
    // header's recorded size, so the section walk suits both.
    IMAGE_NT_HEADERS32 *nt = (IMAGE_NT_HEADERS32 *)(image.data() + dos->e_lfanew);
    IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    // A section name fills up to 8 bytes and need not end in a null, hence the bounded comparison.
    // SizeOfRawData is the space taken in the file, padding included, so it can be subtracted from
    // the file's size.
    for (int i = 0; i < nt->FileHeader.NumberOfSections; i++, section++)
        if (!strncmp((const char *)section->Name, ".rsrc", 8))
            *resources = (long)section->SizeOfRawData;
}

// Clicks per second of each program in each block: its clicks over the
// time they took, from the cycles' lines.
std::vector<std::vector<double>> RatesPerBlock(const Samples &clicks, int cycles)
{
    std::vector<std::vector<double>> rates(clicks.values.size());
    for (size_t j = 0; j < clicks.values.size(); j++)
    {
        // Keyed by block, because the lines of different workers may come in any order; the rates
        // then come out in order of block number.
        std::map<int, double> milliseconds;
        for (size_t i = 0; i < clicks.cluster.size(); i++)
            milliseconds[clicks.cluster[i]] += clicks.values[j][i];
        // A line's figure is already the sum over a program's copies, so a block holds cycles x
        // kCopies clicks. With 100 cycles and two copies that took 400 ms in all, the rate is 200
        // * 1000 / 400 = 500 clicks/s.
        for (const auto &block : milliseconds)
            rates[j].push_back(cycles * kCopies * 1000.0 / block.second);
    }
    return rates;
}

// Prints one table cell and its closing bar; the row's opening bar is the caller's. The format is
// used three times and must take exactly one double.
void Cell(const std::vector<double> &values, const char *format, const char *unit)
{
    Summary s = Summarise(values);
    std::printf(" ");
    std::printf(format, s.median);
    std::printf(" (");
    std::printf(format, s.low);
    std::printf("-");
    std::printf(format, s.high);
    std::printf(") %s |", unit);
}

// Fills two cells either way, so the table keeps its columns when there is no interval to show. A
// ratio of 0.980 within 0.970-1.000 prints ±2.0%, from the farther end: 0.020 / 0.980.
void Interval(const RatioInterval &interval, bool enough)
{
    if (enough)
        std::printf(" %.3f | %.3f-%.3f (±%.1f%%) |", interval.ratio, interval.low, interval.high,
                    100 * HalfWidth(interval));
    else
        std::printf(" %.3f | too few rounds or blocks: two per order row or placing at least |", interval.ratio);
}

// One ratio with its interval and verdict. When undecided, how many rounds
// or blocks would narrow the interval (which shrinks as one over the square
// root of their number) to clear the goal, if the ratio stayed where it is.
void RatioRow(const char *what, const char *against, const RatioInterval &interval, double goal, bool atMost,
              const Samples &samples, const char *unit)
{
    // Too few clusters force "undecided", because an interval from strata that cannot vary would
    // look narrower than the measurement warrants.
    const char *verdict = samples.Enough() ? Verdict(interval, goal, atMost) : "undecided";
    std::printf("| %s, Pelno / %s |", what, against);
    Interval(interval, samples.Enough());
    std::printf(" %s %.2f | %s", atMost ? "at most" : "at least", goal, verdict);
    if (!strcmp(verdict, "undecided") && samples.Enough())
    {
        // Half the interval's full width in units of the ratio, not the fraction HalfWidth gives,
        // so that it compares directly with the distance to the goal.
        double halfWidth = (interval.high - interval.low) / 2, margin = std::fabs(interval.ratio - goal);
        // Counts distinct clusters, since more cycles within a block do not add to what the
        // bootstrap draws from.
        int have = (int)std::set<int>(samples.cluster.begin(), samples.cluster.end()).size();
        // Keeps the division below from a margin of zero.
        if (margin < 1e-9)
            std::printf(": the ratio is at the goal; no number of %s decides", unit);
        else
        {
            // If 30 blocks give a half width of 0.04 and the goal is 0.02 away, the width must
            // halve, which takes four times as many: 120 blocks. Had the slowest worker needed 300
            // s, that is 4 * 300 / 60 = 20 minutes with the same number of workers.
            double need = have * (halfWidth / margin) * (halfWidth / margin);
            std::printf(": about %.0f %s (%.1f min as run here) would decide, if the ratio stayed %.3f", need,
                        unit, need / have * samples.seconds / 60, interval.ratio);
        }
    }
    std::printf(" |\n");
}

// A ratio shown for what it costs, with its interval, against no goal.
void CostRow(const char *what, const char *against, const RatioInterval &interval, const Samples &samples,
             const char *cost)
{
    std::printf("| %s, Pelno / %s |", what, against);
    Interval(interval, samples.Enough());
    std::printf(" none: %s | - |\n", cost);
}

// Gives the number of names when the program is not listed. Callers that compare the result with
// values.size() thereby catch an unlisted program, and also a listed one when no samples came at
// all.
size_t Column(const Samples &samples, const char *program)
{
    return std::find(samples.programs.begin(), samples.programs.end(), program) - samples.programs.begin();
}

} // namespace

// Checks that every needed start-up and click column is there before it prints, so a failure
// leaves no half table on standard output and returns 1.
int Report()
{
    Measured m = Read();
    const Samples &startup = m.startup, &clicks = m.clicks, &memory = m.memory;
    // The order of the table's columns, whatever the order in the input, as figures are looked up
    // by name. The loops that stop at 3 need the program without a round trip, kRequired, to stay
    // last.
    const char *const programs[] = {kPelno, kReference, kFlash, kRequired};
    for (const char *program : programs)
        if (Column(startup, program) >= startup.values.size())
        {
            std::fprintf(stderr, "launch_bench: no start-up samples of %s\n", program);
            return 1;
        }
    for (int j = 0; j < 3; j++)
        if (Column(clicks, programs[j]) >= clicks.values.size())
        {
            std::fprintf(stderr, "launch_bench: no round trip samples of %s\n", programs[j]);
            return 1;
        }
    // A finished block prints one memory line and one clicks line per cycle, so 6 memory lines and
    // 3000 clicks lines mean 500 cycles a block. This holds only if all workers ran the same
    // number of cycles.
    int blocks = (int)memory.cluster.size();
    int cycles = blocks ? (int)clicks.cluster.size() / blocks : 0;
    std::vector<std::vector<double>> rates = RatesPerBlock(clicks, cycles);

    std::printf("Start-up: %zu rounds in %d Wine sessions side by side, %.0f s; each round launches the four in "
                "turn, in a balanced order. Roll round trip and working set: %d blocks of %d cycles in %d sessions "
                "side by side, %.0f s; a block runs two copies of each of three at once, apart, in balanced "
                "places. Median (min-max)%s.\n\n",
                startup.cluster.size(), startup.workers, startup.seconds, blocks, cycles, clicks.workers,
                clicks.seconds, startup.failed + clicks.failed ? ", failed rounds and blocks left out" : "");
    std::printf("| measure | %s | %s | %s | %s |\n|---|---|---|---|---|\n", kPelno, kReference, kFlash, kRequired);
    std::printf("| start-up to first roll read back |");
    for (const char *program : programs)
        Cell(startup.values[Column(startup, program)], "%.0f", "ms");
    std::printf("\n| roll round trip (click + read), per block |");
    for (int j = 0; j < 3; j++)
        Cell(rates[Column(clicks, programs[j])], "%.0f", "clicks/s");
    std::printf(" - |\n| peak working set |");
    for (int j = 0; j < 3; j++)
        Cell(memory.values[Column(memory, programs[j])], "%.0f", "KiB");
    std::printf(" - |\n");

    long total[4], resources[4], code[4];
    for (int j = 0; j < 4; j++)
    {
        Sizes(Beside(programs[j]), &total[j], &resources[j]);
        code[j] = total[j] - resources[j];
    }
    std::printf("| file size | %ld B | %ld B | %ld B | %ld B |\n", total[0], total[1], total[2], total[3]);
    std::printf("| of which resources | %ld B | %ld B | %ld B | %ld B |\n", resources[0], resources[1], resources[2],
                resources[3]);
    std::printf("| everything but resources | %ld B (%.1f KiB) | %ld B | %ld B | %ld B |\n\n", code[0],
                code[0] / 1024.0, code[1], code[2], code[3]);

    size_t pelno = Column(startup, kPelno);
    std::printf("| ratio | median ratio | 95%% interval | goal | verdict |\n|---|---|---|---|---|\n");
    CostRow("start-up", kReference, startup.Ratio(pelno, Column(startup, kReference)), startup,
            "what the main window's required flash costs");
    CostRow("start-up", kFlash, startup.Ratio(pelno, Column(startup, kFlash)), startup,
            "what the required dialog and icons cost");
    // Against 1.03 an interval of 0.99-1.02 is met, 1.01-1.05 undecided and 1.04-1.06 missed.
    RatioRow("start-up", kRequired, startup.Ratio(pelno, Column(startup, kRequired)), 1.03, true, startup,
             "rounds");
    // Clicks per second: the other's time over Pelno's.
    size_t clicking = Column(clicks, kPelno);
    // The samples are times, so the operands are swapped to get a ratio of rates: 2.0 ms for the
    // reference and 2.5 ms for Pelno give 0.80, short of 0.90.
    RatioRow("roll round trip", kReference, clicks.Ratio(Column(clicks, kReference), clicking), 0.90, false, clicks,
             "blocks");
    RatioRow("roll round trip", kFlash, clicks.Ratio(Column(clicks, kFlash), clicking), 0.90, false, clicks,
             "blocks");
    size_t using_ = Column(memory, kPelno);
    RatioRow("peak working set", kReference, memory.Ratio(using_, Column(memory, kReference)), 1.10, true, memory,
             "blocks");
    RatioRow("peak working set", kFlash, memory.Ratio(using_, Column(memory, kFlash)), 1.10, true, memory,
             "blocks");
    // A file's size does not vary between runs, so it is compared directly, without an interval;
    // exactly 16384 bytes still meets the goal.
    std::printf("| everything but resources, Pelno | %.1f KiB | exact | at most 16 KiB | %s |\n", code[0] / 1024.0,
                code[0] <= 16 * 1024 ? "met" : "missed");
    return 0;
}

// Every program's start-up against the first one's, for measuring what a
// variant of a reference adds.
int Attribution()
{
    // Click and memory lines in the input are parsed too, but dropped here.
    Samples startup = Read().startup;
    if (startup.values.empty())
    {
        std::fprintf(stderr, "launch_bench: no start-up samples\n");
        return 1;
    }
    std::printf("%zu rounds in %d Wine sessions side by side, %.0f s%s. Median (min-max).\n\n",
                startup.cluster.size(), startup.workers, startup.seconds,
                startup.failed ? ", failed rounds left out" : "");
    std::printf("| program | file size | start-up | ratio to %s | 95%% interval |\n|---|---|---|---|---|\n",
                startup.programs[0].c_str());
    // One index serves both names and figures, so the names line must list as many programs as a
    // start-up line has figures.
    for (size_t j = 0; j < startup.values.size(); j++)
    {
        long total, resources;
        Sizes(Beside(startup.programs[j].c_str()), &total, &resources);
        std::printf("| %s | %ld B |", startup.programs[j].c_str(), total);
        Cell(startup.values[j], "%.1f", "ms");
        // The first program is the denominator of the other ratios; its own would be 1 in every
        // resample, so none is computed.
        if (j)
            Interval(startup.Ratio(j, 0), startup.Enough());
        else
            std::printf(" 1 | - |");
        std::printf("\n");
    }
    return 0;
}
