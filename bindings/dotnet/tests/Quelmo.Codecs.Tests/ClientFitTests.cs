using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using System.Threading;
using System.Threading.Tasks;
using Xunit;

namespace Quelmo.Codecs.Tests;

// What a client meets first: results, reasons for a failed open, the Speex
// byte limit, one call at a time, the log hook and the load check.
public class ClientFitTests
{
    [Fact]
    public void ResultsAnswerForThemselves()
    {
        Assert.True(CodecResult.Failed.IsFailed);
        Assert.False(CodecResult.Failed.IsNoOutput);
        Assert.True(CodecResult.NoOutput.IsNoOutput);
        Assert.False(CodecResult.NoOutput.IsFailed);
        var output = new CodecResult(CodecStatus.Output, 5);
        Assert.False(output.IsFailed || output.IsNoOutput);
        Assert.True(output.HasOutput);
    }

    public static IEnumerable<object[]> RefusedOpens() => new[]
    {
        new object[] { (Action)(() => VideoEncoder.Open(VideoCodec.H264, 63, 48, 30, 30, 23)), CodecOpenReason.OddSize },
        new object[] { (Action)(() => VideoEncoder.Open(VideoCodec.H264, 0, 48, 30, 30, 23)), CodecOpenReason.NonPositiveSize },
        new object[] { (Action)(() => VideoEncoder.Open((VideoCodec)7, 64, 48, 30, 30, 23)), CodecOpenReason.UnknownCodec },
        new object[] { (Action)(() => VideoDecoder.Open((VideoCodec)7, 64, 48)), CodecOpenReason.UnknownCodec },
        new object[] { (Action)(() => Bgra32ToI420Converter.Open(64, 48, 33, 24)), CodecOpenReason.OddSize },
        new object[] { (Action)(() => AudioEncoder.Open(AudioCodecKind.Opus, 44100, 2, 441)), CodecOpenReason.UnsupportedRate },
        new object[] { (Action)(() => AudioEncoder.Open(AudioCodecKind.Aac, 48000, 2, 960)), CodecOpenReason.UnsupportedFrameSize },
        new object[] { (Action)(() => AudioDecoder.Open(AudioCodecKind.Opus, 48000, 3, 960)), CodecOpenReason.UnsupportedChannels },
        // 40 ms: the decoder's (up to 120 ms), past the encoder's 960 samples.
        new object[] { (Action)(() => AudioEncoder.Open(AudioCodecKind.Opus, 48000, 1, 1920)), CodecOpenReason.UnsupportedFrameSize },
        new object[] { (Action)(() => AudioDecoder.Open(AudioCodecKind.Opus, 48000, 1, 6240)), CodecOpenReason.UnsupportedFrameSize },
        new object[] { (Action)(() => AudioResampler.Open(48000, 2, (ResamplerInputFormat)24)), CodecOpenReason.UnsupportedFormat },
        new object[] { (Action)(() => AudioResampler.Open(99, 1, ResamplerInputFormat.Int16)), CodecOpenReason.UnsupportedRate },
        new object[] { (Action)(() => AudioResampler.Open(800000, 1, ResamplerInputFormat.Int16)), CodecOpenReason.UnsupportedRate },
        new object[] { (Action)(() => SpeexDecoder.Open(32000)), CodecOpenReason.UnsupportedFrameSize },
        // No mode codes 100 samples: the native open refuses it, whatever the limit.
        new object[] { (Action)(() => SpeexEncoder.Open(16000, 100, 5, 8, false, false, false)), CodecOpenReason.UnsupportedFrameSize },
        new object[] { (Action)(() => MJpegDecoder.Open(0, 0)), CodecOpenReason.NonPositiveSize },
    };

    [Theory]
    [MemberData(nameof(RefusedOpens))]
    public void AFailedOpenSaysWhichCheckFailed(Action open, CodecOpenReason reason)
    {
        var e = Assert.Throws<CodecOpenException>(open);
        Assert.Equal(reason, e.Reason);
        Assert.Equal(WindowDecoderError.None, e.WindowError);
    }

    [Fact]
    public void WindowDecoderErrorsAreTheHeadersNames()
    {
        var defines = Regex.Matches(File.ReadAllText(PublicHeader.Path), @"^\s*QC_ERROR_(\w+) = (\d+),", RegexOptions.Multiline)
            .ToDictionary(m => m.Groups[1].Value.Replace("_", ""), m => int.Parse(m.Groups[2].Value), StringComparer.OrdinalIgnoreCase);
        var names = Enum.GetValues<WindowDecoderError>().ToDictionary(v => v.ToString(), v => (int)v, StringComparer.OrdinalIgnoreCase);
        Assert.Equal(defines.OrderBy(p => p.Value), names.OrderBy(p => p.Value), new KeyValueComparer());
        Assert.Equal(2015, (int)WindowDecoderError.VideoSurfaces);
        Assert.Equal(20064, (int)WindowDecoderError.DeviceOther);
    }

    private sealed class KeyValueComparer : IEqualityComparer<KeyValuePair<string, int>>
    {
        public bool Equals(KeyValuePair<string, int> a, KeyValuePair<string, int> b) =>
            a.Value == b.Value && string.Equals(a.Key, b.Key, StringComparison.OrdinalIgnoreCase);

        public int GetHashCode(KeyValuePair<string, int> p) => p.Value;
    }

    // Narrowband and wideband frames differ in size at every quality, so the
    // largest frame written also shows which mode the native open chose.
    [Theory]
    [InlineData(16000, 160, 0, 6, false)]
    [InlineData(16000, 160, 8, 38, false)]
    [InlineData(16000, 320, 8, 70, false)]
    [InlineData(16000, 320, 10, 106, false)]
    [InlineData(16000, 320, 99, 106, false)] // clamped like the codec's own quality
    [InlineData(8000, 160, 10, 62, false)] // the rule says wideband; only narrowband codes 160
    [InlineData(32000, 320, 10, 106, false)] // the rule says narrowband; only wideband codes 320
    [InlineData(8000, 160, 8, 38, true)] // short form: 20 ms narrowband
    [InlineData(16000, 320, 8, 70, true)] // short form: 20 ms wideband
    public void SpeexLimitBelowTheLargestFrameIsRefusedAndTheLargestFrameFits(int rate, int frameSize, int quality, int largest,
                                                                              bool shortForm)
    {
        SpeexEncoder Open(int limit) => shortForm
            ? SpeexEncoder.Open(rate, limit, quality, false, false)
            : SpeexEncoder.Open(rate, frameSize, limit, quality, false, false, false);
        Assert.Equal(largest, SpeexEncoder.MaxFrameBytes(rate, frameSize, quality));
        var e = Assert.Throws<ArgumentOutOfRangeException>("outputByteLimit", () => Open(largest - 1));
        Assert.Contains($"{largest} bytes", e.Message);
        using var encoder = Open(largest);
        Assert.Equal(frameSize, encoder.FrameSize);
        var packet = new byte[largest];
        var random = new Random(5);
        int most = 0;
        for (int frame = 0; frame < 20; frame++)
        {
            var noise = Enumerable.Range(0, frameSize).Select(_ => (short)random.Next(-12000, 12000)).ToArray();
            most = Math.Max(most, encoder.Encode(noise, packet));
        }
        // Every frame fits whole: the largest is exactly the bound, never cut.
        Assert.Equal(largest, most);
    }

    [Fact]
    public void ShortSpeexOpensWorkAtEightAndSixteenKilohertzOnly()
    {
        using (SpeexEncoder.Open(8000, 106, 10, false, false)) { }
        using (SpeexEncoder.Open(16000, 106, 10, false, false)) { }
        foreach (int rate in new[] { 12000, 32000, 48000 })
        {
            Assert.Equal(CodecOpenReason.UnsupportedFrameSize,
                         Assert.Throws<CodecOpenException>(() => SpeexEncoder.Open(rate, 106, 10, false, false)).Reason);
        }
        // No mode to size a frame for: refused as the open refuses it.
        Assert.Throws<ArgumentOutOfRangeException>("frameSize", () => SpeexEncoder.MaxFrameBytes(16000, 100, 8));
        Assert.Throws<ArgumentOutOfRangeException>("sampleRate", () => SpeexEncoder.MaxFrameBytes(0, 160, 8));
    }

    [Fact]
    public void AudioDecoderPacketBoundIsTheHeaders()
    {
        Assert.Contains("AudioCodec_Decode takes one packet of at most channel count * frame\n * samples * 4 bytes",
                        File.ReadAllText(PublicHeader.Path));
        using var decoder = AudioDecoder.Open(AudioCodecKind.Opus, 48000, 1, 120);
        Assert.Equal(1 * 120 * 4, decoder.MaxPacketBytes);
        var pcm = new short[decoder.BlockSamples];
        // A packet one byte over the bound is refused by the native call itself.
        Assert.True(decoder.Decode(new byte[decoder.MaxPacketBytes + 1], pcm).IsFailed);
    }

    [Fact]
    public void LogHandlerReceivesX264LinesAndNoneOnceRemoved()
    {
        var lines = new ConcurrentQueue<(QuelmoLogLevel, string)>();
        try
        {
            QuelmoLibrary.SetLogHandler(QuelmoLogLevel.Info, (level, line) => lines.Enqueue((level, line)));
            using (VideoEncoder.Open(VideoCodec.H264, 64, 48, 30, 30, 23)) { }
            Assert.Contains(lines, l => l.Item1 == QuelmoLogLevel.Info && l.Item2.StartsWith("[libx264 @ ", StringComparison.Ordinal));
            Assert.All(lines, l => Assert.False(l.Item2.EndsWith('\n')));
        }
        finally
        {
            QuelmoLibrary.SetLogHandler(QuelmoLogLevel.Quiet, null);
        }
        lines.Clear();
        using (VideoEncoder.Open(VideoCodec.H264, 64, 48, 30, 30, 23)) { }
        Assert.Empty(lines);
    }

    [Fact]
    public void ASecondCallWhileOneRunsIsRefused()
    {
        // FFmpeg logs a damaged packet from inside the decode call: the
        // handler runs mid-call and tries to enter the same decoder again.
        using var decoder = VideoDecoder.Open(VideoCodec.H264, 64, 48, threadCount: 1);
        Exception? inner = null;
        byte[] garbage = { 0, 0, 0, 1, 0x65, 0xFF, 0x00, 0x12, 0x34, 0, 0, 0, 1, 0x41, 0x9A, 0x00 };
        try
        {
            QuelmoLibrary.SetLogHandler(QuelmoLogLevel.Debug, (_, _) =>
            {
                if (inner == null)
                {
                    try
                    {
                        decoder.DecodeBgr24(garbage);
                        inner = new Exception("the second call went in");
                    }
                    catch (InvalidOperationException e)
                    {
                        inner = e;
                    }
                }
            });
            decoder.DecodeBgr24(garbage);
        }
        finally
        {
            QuelmoLibrary.SetLogHandler(QuelmoLogLevel.Quiet, null);
        }
        Assert.IsType<InvalidOperationException>(inner);
        // The flag is free again after the call.
        decoder.DecodeBgr24(garbage);
    }

    [Fact]
    public void RefreshAndRenderRegionMayRunBesideADecodeButAWindowChangeMayNot()
    {
        using var decoder = VideoDecoder.Open(VideoCodec.H264, 64, 48, threadCount: 1);
        byte[] garbage = { 0, 0, 0, 1, 0x65, 0xFF, 0x00, 0x12, 0x34, 0, 0, 0, 1, 0x41, 0x9A, 0x00 };
        bool ran = false;
        Exception? refresh = null, region = null, change = null;
        try
        {
            QuelmoLibrary.SetLogHandler(QuelmoLogLevel.Debug, (_, _) =>
            {
                if (ran)
                {
                    return;
                }
                ran = true;
                refresh = Record.Exception(decoder.Refresh);
                region = Record.Exception(() => decoder.ChangeRenderRegion(0, 0, 32, 24));
                change = Record.Exception(() => decoder.ChangeWindow(0x1234));
            });
            decoder.DecodeBgr24(garbage);
        }
        finally
        {
            QuelmoLibrary.SetLogHandler(QuelmoLogLevel.Quiet, null);
        }
        Assert.True(ran);
        Assert.Null(refresh);
        Assert.Null(region);
        Assert.IsType<InvalidOperationException>(change);
        // Everything is free again afterwards.
        decoder.ChangeWindow(0x1234);
        decoder.Refresh();
    }

    [Fact]
    public void FourThreadsOnOneEncoderGetResultsOrRefusalsNeverACrash()
    {
        using var encoder = VideoEncoder.Open(VideoCodec.H264, 64, 48, 30, 30, 23);
        byte[] frame = Pictures.Gradient(64, 48, 4, 0);
        int refused = 0, encoded = 0;
        Parallel.For(0, 4, new ParallelOptions { MaxDegreeOfParallelism = 4 }, _ =>
        {
            var packet = new byte[encoder.MaxPacketBytes];
            for (int i = 0; i < 50; i++)
            {
                try
                {
                    if (encoder.EncodeBgra32(frame, packet).HasOutput)
                    {
                        Interlocked.Increment(ref encoded);
                    }
                }
                catch (InvalidOperationException)
                {
                    Interlocked.Increment(ref refused);
                }
            }
        });
        Assert.Equal(200, encoded + refused);
    }

    [Fact]
    public void ProbeNamesTheLoadedFileAndTheRuntime()
    {
        LibraryProbe probe = QuelmoLibrary.Probe();
        Assert.True(probe.Loaded, probe.ToString());
        Assert.Equal(RuntimeInformation.RuntimeIdentifier, probe.RuntimeIdentifier);
        Assert.EndsWith("/libQuelmoCodecs.so", probe.LibraryPath);
        Assert.Null(probe.Missing);
        Assert.DoesNotContain('\n', probe.ToString());
    }
}
