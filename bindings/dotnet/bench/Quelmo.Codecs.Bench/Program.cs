// What the binding adds to a call: the handle lease and the one-call-at-a-time
// flag around the raw P/Invoke, measured on an export that returns at once
// (VideoDecoderRefresh on a plain decoder does nothing, a shared call), and
// the exclusive flag every other call takes, on a call with no native part. Writes Google
// Benchmark's JSON so that scripts/bench.sh pairs it with its anchor.
//
//   Quelmo.Codecs.Bench [--repetitions N] [--out FILE]
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Text;
using Quelmo.Codecs;
using Quelmo.Codecs.Interop;

int repetitions = 5;
string? outPath = null;
for (int i = 0; i < args.Length; i++)
{
    switch (args[i])
    {
        case "--repetitions": repetitions = int.Parse(args[++i], CultureInfo.InvariantCulture); break;
        case "--out": outPath = args[++i]; break;
        default: Console.Error.WriteLine($"unknown argument {args[i]}"); return 2;
    }
}

using var decoder = VideoDecoder.Open(VideoCodec.H264, 64, 48);
nint raw = decoder.Handle.DangerousGetHandle();
const int Calls = 2_000_000;

double NanosecondsPerCall(Action<int> run)
{
    run(Calls / 10); // warm up: tiered compilation, caches
    var watch = Stopwatch.StartNew();
    run(Calls);
    return watch.Elapsed.TotalNanoseconds / Calls;
}

var cases = new (string Name, Action<int> Run)[]
{
    ("ManagedCall/ours_guarded/VideoDecoderRefresh", n => { for (int i = 0; i < n; i++) decoder.Refresh(); }),
    ("ManagedCall/pinvoke_raw/VideoDecoderRefresh", n => { for (int i = 0; i < n; i++) QuelmoNative.VideoDecoderRefresh(raw); }),
    // The handle's reference count alone, as the binding kept it before the
    // busy flag: the difference to ours_guarded is the flag's cost.
    ("ManagedCall/pinvoke_safehandle/VideoDecoderRefresh", n =>
    {
        for (int i = 0; i < n; i++)
        {
            bool added = false;
            decoder.Handle.DangerousAddRef(ref added);
            try
            {
                QuelmoNative.VideoDecoderRefresh(decoder.Handle.DangerousGetHandle());
            }
            finally
            {
                decoder.Handle.DangerousRelease();
            }
        }
    }),
    // An exclusive call (every call but a window decoder's refresh and
    // render region) without a native call: the lease alone.
    ("ManagedLease/ours_exclusive/TryCopyPicture", n =>
    {
        for (int i = 0; i < n; i++) decoder.TryCopyPicture(Span<byte>.Empty, out _);
    }),
    ("ManagedLease/safehandle_only/TryCopyPicture", n =>
    {
        for (int i = 0; i < n; i++)
        {
            bool added = false;
            decoder.Handle.DangerousAddRef(ref added);
            try
            {
                _ = decoder.PictureLength;
            }
            finally
            {
                decoder.Handle.DangerousRelease();
            }
        }
    }),
};

var json = new StringBuilder();
json.Append("{\n  \"context\": {\"library_build_type\": \"release\"},\n  \"benchmarks\": [\n");
var entries = new List<string>();
var medians = new Dictionary<string, double>();
foreach (var (name, run) in cases)
{
    var times = new List<double>();
    for (int r = 0; r < repetitions; r++)
    {
        double ns = NanosecondsPerCall(run);
        times.Add(ns);
        entries.Add(Entry(name, "iteration", null, ns));
    }
    double median = times.Order().ElementAt(times.Count / 2);
    medians[name] = median;
    entries.Add(Entry(name, "aggregate", "median", median));
}
json.Append(string.Join(",\n", entries)).Append("\n  ]\n}\n");
if (outPath != null)
{
    File.WriteAllText(outPath, json.ToString());
}
foreach (var (name, ns) in medians)
{
    Console.WriteLine($"{name,-48} {ns,8:F1} ns per call (median of {repetitions})");
}
Console.WriteLine($"binding's lease and flag over the raw call (refresh, shared): {medians[cases[0].Name] - medians[cases[1].Name]:F1} ns, " +
                  $"the flag alone: {medians[cases[0].Name] - medians[cases[2].Name]:F1} ns; " +
                  $"exclusive call's flag: {medians[cases[3].Name] - medians[cases[4].Name]:F1} ns");
return 0;

string Entry(string name, string runType, string? aggregate, double ns)
{
    string aggregateFields = aggregate != null
        ? $"\"aggregate_name\": \"{aggregate}\", \"aggregate_unit\": \"time\", \"repetitions\": {repetitions}, "
        : "";
    return FormattableString.Invariant(
        $"    {{\"name\": \"{name}{(aggregate != null ? "_" + aggregate : "")}\", \"run_name\": \"{name}\", \"run_type\": \"{runType}\", {aggregateFields}\"iterations\": {Calls}, \"real_time\": {ns:F3}, \"cpu_time\": {ns:F3}, \"time_unit\": \"ns\"}}");
}
