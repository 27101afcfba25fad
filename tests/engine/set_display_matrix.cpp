// Copies a media file stream by stream and gives its video stream a display matrix:
//   set_display_matrix IN OUT CLOCKWISE_DEGREES [hflip] [vflip]
// The matrix is built by FFmpeg's own av_display_rotation_set (a clockwise turn) and
// av_display_matrix_flip (a mirror of the turned picture), so it means what FFmpeg says
// it means. FFmpeg 5.1's command line writes no display matrix at all, hence this tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

// Returns 1 so that main can report and exit in one statement. A negative FFmpeg error adds its
// text after a colon; the default 0 leaves it out.
int Fail(const std::string& what, int error = 0) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (error < 0) av_strerror(error, text, sizeof text);
  std::fprintf(stderr, "set_display_matrix: %s%s%s\n", what.c_str(), error < 0 ? ": " : "", text);
  return 1;
}

// Has to run before the header is written, since the muxer takes the matrix from the stream then.
bool AttachMatrix(AVStream* stream, const int32_t matrix[9]) {
  constexpr size_t kSize = 9 * sizeof(int32_t);
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  // This call returns an entry whose buffer is data->data, owned by codecpar; the older call below
  // returns the buffer itself.
  AVPacketSideData* data = av_packet_side_data_new(&stream->codecpar->coded_side_data,
                                                   &stream->codecpar->nb_coded_side_data,
                                                   AV_PKT_DATA_DISPLAYMATRIX, kSize, 0);
  if (data == nullptr) return false;
  std::memcpy(data->data, matrix, kSize);
#else
  uint8_t* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, kSize);
  if (data == nullptr) return false;
  std::memcpy(data, matrix, kSize);
#endif
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: set_display_matrix IN OUT CLOCKWISE_DEGREES [hflip] [vflip]");
  bool hflip = false;
  bool vflip = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "hflip") == 0) hflip = true;
    else if (std::strcmp(argv[i], "vflip") == 0) vflip = true;
    else return Fail(std::string("unknown word ") + argv[i]);
  }
  int32_t matrix[9];
  // The rotation overwrites all nine values, so it comes first and the flip then edits them in
  // place. For "90 hflip", matrix[1] is 65536 (1.0 in 16.16 fixed point) and matrix[3] is -65536,
  // which the flip turns into 65536.
  av_display_rotation_set(matrix, std::atof(argv[3]));
  av_display_matrix_flip(matrix, hflip ? 1 : 0, vflip ? 1 : 0);

  AVFormatContext* input = nullptr;
  int error = avformat_open_input(&input, argv[1], nullptr, nullptr);
  if (error < 0) return Fail(std::string("cannot open ") + argv[1], error);
  error = avformat_find_stream_info(input, nullptr);
  if (error < 0) return Fail("cannot read streams", error);
  AVFormatContext* output = nullptr;
  error = avformat_alloc_output_context2(&output, nullptr, nullptr, argv[2]);
  if (error < 0) return Fail(std::string("cannot write ") + argv[2], error);
  bool tagged = false;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    // One output stream for each input stream, in the same order: the packet loop uses one index
    // for both.
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0)
      return Fail("cannot copy a stream");
    // A tag from the input's container may not be valid in the output's; 0 lets the muxer choose.
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[i]->time_base;
    if (!tagged && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (!AttachMatrix(stream, matrix)) return Fail("out of memory");
      tagged = true;
    }
  }
  // Checked before avio_open, which would create or truncate OUT.
  if (!tagged) return Fail("no video stream");
  error = avio_open(&output->pb, argv[2], AVIO_FLAG_WRITE);
  if (error < 0) return Fail(std::string("cannot write ") + argv[2], error);
  error = avformat_write_header(output, nullptr);
  if (error < 0) return Fail("cannot write the header", error);
  AVPacket* packet = av_packet_alloc();
  while (packet != nullptr && av_read_frame(input, packet) >= 0) {
    const AVStream* from = input->streams[packet->stream_index];
    // The muxer may have changed the time base in avformat_write_header, so it is read from the
    // stream here. From 1/25 to 1/12800, a timestamp of 50 becomes 25600, still 2 seconds.
    av_packet_rescale_ts(packet, from->time_base, output->streams[packet->stream_index]->time_base);
    // The byte offset belonged to the input file; -1 means unknown.
    packet->pos = -1;
    // Takes over the packet's reference and leaves it blank, ready for the next read.
    error = av_interleaved_write_frame(output, packet);
    if (error < 0) return Fail("cannot write a packet", error);
  }
  av_packet_free(&packet);
  // Also flushes packets still queued for interleaving, so pb must stay open until after it.
  error = av_write_trailer(output);
  if (error < 0) return Fail("cannot finish the file", error);
  avio_closep(&output->pb);
  avformat_free_context(output);
  avformat_close_input(&input);
  return 0;
}
