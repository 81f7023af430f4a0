# The simulator over the ranks of an MPI job: the shares of the cell forest, and
# runs under mpirun against the one-process run (only where MPI was found).
if(NOT TARGET runoff_simulation_mpi)
  return()
endif()
add_runoff_test(distributed_test SOURCES distributed_test.cpp mpi_jobs.cpp LIBS runoff_distributed)
add_dependencies(distributed_test runoff_simulation runoff_simulation_mpi)
target_compile_definitions(distributed_test PRIVATE
  RUNOFF_SIMULATION_MPI_PATH="$<TARGET_FILE:runoff_simulation_mpi>"
  RUNOFF_MPIEXEC="${MPIEXEC_EXECUTABLE}")
