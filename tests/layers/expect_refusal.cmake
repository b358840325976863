# Runs the layer check on a tree with one upward include: it must fail and name that include.
execute_process(COMMAND ${PYTHON} ${CHECK} ${SRC} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "the layer check passed a vault file that includes order:\n${out}${err}")
endif()
if(NOT out MATCHES "vault/listing.cpp \\(vault\\) includes order/page_order.h \\(order\\), a layer above it")
  message(FATAL_ERROR "the layer check failed without naming the upward include:\n${out}${err}")
endif()
