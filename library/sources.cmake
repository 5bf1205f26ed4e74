# The library's sources, one list for every build (paths inside library/).
# The stages a picture passes through: reading (file -> pixels), colours
# (pixels -> palette), animation (frames -> the changed parts of each),
# writing (palette and indices -> GIF), with the public
# functions in api/ on top and memory/ below. Every build compiles these.
set(ZELLIB_SOURCES
  reading/bmp_reader.cpp reading/dib_reader.cpp reading/dib_check.cpp reading/bmp_headers.cpp
  reading/bmp_picture.cpp reading/bmp_bitfields.cpp reading/bmp_linear.cpp reading/bmp_rle.cpp
  reading/bmp_huffman.cpp
  colours/colour_histogram.cpp colours/wu_cut.cpp colours/palette_refinement.cpp
  colours/nearest_colour.cpp colours/palette_choice.cpp colours/row_mapping.cpp
  colours/mapped_rows.cpp
  animation/frame_rows.cpp animation/frame_canvas.cpp animation/frame_area.cpp animation/frame_colours.cpp
  animation/animation_writer.cpp
  writing/gif_writer.cpp writing/lzw_encoder.cpp writing/lossy_lzw_encoder.cpp writing/output_sink.cpp writing/output_memory.cpp
  writing/gif_loop.cpp
  api/conversion.cpp api/colour_tables.cpp api/row_sources.cpp api/encoding_memory.cpp
  api/reentrant_api.cpp api/row_progress.cpp api/rows_read_ahead.cpp api/animation_api.cpp api/rgba_api.cpp
  memory/large_block.cpp memory/allocation.cpp)

# Files, write functions and the original exports: what the WebAssembly
# module, which has neither files nor callbacks of the caller's, leaves out.
set(ZELLIB_HOST_SOURCES
  reading/input_file.cpp writing/output_file.cpp writing/output_path.cpp writing/output_in_place.cpp
  api/file_api.cpp api/stream_api.cpp api/entry_points.cpp api/animation_output_api.cpp)
