# Tests of the JPEG decoder and the picture view (included from tests/ui).
starspan_add_test(tst_jpegdecoder SOURCES tst_jpegdecoder.cpp LIBS starspan_picture starspan_testjpeg)
# Reading files that could block (a named pipe): a hang must fail, and soon.
starspan_add_test(tst_picturefile SOURCES tst_picturefile.cpp
                  LIBS starspan_picture starspan_testjpeg starspan_testsupport)
set_tests_properties(tst_picturefile PROPERTIES TIMEOUT 60)
# Decodes files built to spend the whole budget of work, several times: a few
# seconds of CPU, much longer on a loaded machine or under the sanitizers.
set_tests_properties(tst_jpegdecoder PROPERTIES TIMEOUT 240)
starspan_add_test(tst_pictureview GUI SOURCES tst_pictureview.cpp
                  LIBS starspan_picture starspan_testjpeg)
