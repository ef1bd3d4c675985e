# Tests of the JPEG decoder and the picture view (included from tests/ui).
set(hostile_jpeg ${CMAKE_CURRENT_SOURCE_DIR}/jpegwriter.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hostilejpeg.cpp)
starspan_add_test(tst_jpegdecoder SOURCES tst_jpegdecoder.cpp ${hostile_jpeg}
                  LIBS starspan_picture starspan_jpegencoder)
# Reading files that could block (a named pipe): a hang must fail, and soon.
starspan_add_test(tst_picturefile SOURCES tst_picturefile.cpp ${hostile_jpeg}
                  LIBS starspan_picture starspan_jpegencoder)
set_tests_properties(tst_picturefile PROPERTIES TIMEOUT 60)
# Decodes files built to spend the whole budget of work, several times: a few
# seconds of CPU, much longer on a loaded machine or under the sanitizers.
set_tests_properties(tst_jpegdecoder PROPERTIES TIMEOUT 240)
starspan_add_test(tst_pictureview GUI SOURCES tst_pictureview.cpp jpegwriter.cpp
                  LIBS starspan_picture starspan_jpegencoder)
